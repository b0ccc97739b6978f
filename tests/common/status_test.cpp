#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "common/status.h"

using namespace dorva;

// Reading the side a result does not have is a programming error, caught at once.
TEST(Results, ReadingTheMissingSideThrows) {
    Status ok = Status::ok();
    Status failed = Status::fail("no disk");
    EXPECT_TRUE(ok);
    EXPECT_EQ(failed.error(), "no disk");
    EXPECT_THROW((void)ok.error(), std::logic_error);

    Outcome<std::string> value = Outcome<std::string>::ok("text");
    Outcome<std::string> none = Outcome<std::string>::fail("not found");
    EXPECT_EQ(value.value(), "text");
    EXPECT_EQ(none.error(), "not found");
    EXPECT_THROW((void)value.error(), std::logic_error);
    EXPECT_THROW((void)none.value(), std::logic_error);
    const Outcome<std::string>& read_only = none;
    try {
        (void)read_only.value();
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("not found"), std::string::npos) << e.what();
    }
}
