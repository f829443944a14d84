// The capture object: geometry, debug log and transfers between main and graphics memory.
