// The program's entry point.
#include "flow/mainloop.h"

int main() { RunZirvanel(); }
