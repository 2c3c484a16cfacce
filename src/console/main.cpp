#include "Run.h"

int main(int argc, char** argv) { return RunAtloconv(argc, argv); }
