// Ombrel's process entry: the whole program is the GUI launch.
#include "gui_app/launch/launch.h"

int main(int argc, char** argv) { return ombrel::gui_app::launch::run_program(argc, argv); }
