#include "app/run.h"

int main(int argc, char** argv) { dorva::app::run(argc, argv); }
