#include "Cp936.h"

#include <gtest/gtest.h>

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
