/*
 * Pins the hasher's output to fixed lowercase hex strings, so a changed algorithm, letter case or
 * text encoding fails here.
 */
#include "Core/Clipboard/ContentHasher.h"

#include <gtest/gtest.h>

using namespace pastrelo;

TEST(ContentHasher, KnownDigests)
{
    EXPECT_EQ(ContentHasher::hash(QByteArray()), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    // ASCII has the same bytes in Latin-1 and UTF-8, so only the accented letter below tells them
    // apart.
    EXPECT_EQ(ContentHasher::hash(QStringLiteral("abc")), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // Text is hashed as UTF-8.
    EXPECT_EQ(ContentHasher::hash(QStringLiteral("é")), ContentHasher::hash(QByteArray("\xc3\xa9")));
}
