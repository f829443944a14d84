// Runs the game's option parsing on this process's own command line and prints the settings
// it chose, so the tests can watch a bad option end a real process.
#include <stdio.h>

#include "main.h"

int main(int argc, char* argv[]) {
    g_program_name = argv[0];
    options(argc, argv);
    printf(
        "inter %d out_mode %d ff_mode %#x resolution %d refresh_rate %#x psm %d zpsm %d "
        "zbits %d\n",
        g_inter, g_out_mode, g_ff_mode, g_resolution, g_refresh_rate, g_psm, g_zpsm, g_zbits);
    return 0;
}
