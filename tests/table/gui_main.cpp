// The entry point of the GUI test programs: the application object first,
// then every test.
#include "guiapp.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    vm::test::GuiApp();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
