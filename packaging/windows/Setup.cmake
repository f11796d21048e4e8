# The Windows setup program: a placeholder until the NSIS script is wired in.
