#include "card/Cp936.h"

#include <gtest/gtest.h>

namespace ostrel::card {

TEST(Cp936, ChineseCharactersTakeTwoBytesAndAsciiOne)
{
    EXPECT_EQ(toCp936("扇区5"), "\xC9\xC8\xC7\xF8"
                                "5");
    EXPECT_EQ(toCp936("A0A1A2A3A4A5").size(), 12u);
    EXPECT_EQ(toCp936("密码设置").size(), 8u);
}

TEST(Cp936, RoundTripsThroughUtf8)
{
    const std::string text = "寻卡操作成功！ 'value'";
    EXPECT_EQ(fromCp936(toCp936(text)), text);
}

TEST(Cp936, UnrepresentableCharactersBecomeQuestionMarks)
{
    EXPECT_EQ(toCp936("A\xF0\x9F\x98\x80"
                      "B"),
              "A?B"); // an emoji
}

TEST(Cp936, HalfACharacterDecodesToTheReplacementCharacter)
{
    const std::string lead = toCp936("扇").substr(0, 1);
    EXPECT_EQ(fromCp936("0x" + lead), "0x\xEF\xBF\xBD");
}

TEST(Cp936, AsciiIsTheSameInBothDirections)
{
    std::string ascii;
    for (int c = 0; c < 0x80; ++c) {
        ascii += static_cast<char>(c);
    }
    EXPECT_EQ(toCp936(ascii), ascii);
    EXPECT_EQ(fromCp936(ascii), ascii);
    // A single byte above ASCII still goes through the converter.
    EXPECT_EQ(toCp936("1.0\xC2\xA0"), "1.0?"); // a no-break space, absent from code page 936
    EXPECT_EQ(fromCp936("A\x80"
                        "B"),
              "A\xE2\x82\xAC"
              "B"); // 0x80 is the euro sign in code page 936
}

} // namespace ostrel::card
