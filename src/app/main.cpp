#include "app/run.h"

int main(int argc, char** argv) { dorva::core::run(argc, argv); }
