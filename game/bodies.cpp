// Play field and bodies: the block, ball and paddle tables, the round reset and motion.
