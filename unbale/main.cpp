// unbale: extracts, tests, lists, shows and prints the members of ARC archives.
#include "unbale/state.h"

int main(int argc, char** argv) { return unbale::unbale_main(argc, argv); }
