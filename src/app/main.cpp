#include "ui/KrMain.h"

int main(int argc, char* argv[]) {
    return RunApp(argc, argv);
}
