#include "Core/Security/SensitiveDataDetector.h"

#include "Platform/SystemLog.h"

#include <gtest/gtest.h>

#include <QtConcurrent/QtConcurrentMap>

#include <vector>

using namespace pastrelo;
namespace SDD = pastrelo::SensitiveDataDetector;

namespace {

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// n characters cycling through an alphabet (tokens are built, never written out whole).
QString run(const char* alphabet, int n)
{
    const QString chars = u(alphabet);
    QString out;
    for (int i = 0; i < n; ++i)
        out.append(chars.at(i % chars.size()));
    return out;
}

const char* const alnum = "aZ3kQ9xM1pW7";
const char* const upperDigits = "Q7Z3K9X1M5W2";
const char* const urlSafe = "aZ3_k-Q9x";
const char* const hex = "0a1b2c3d4e5f6789";

struct PatternCase {
    int pattern; // 1-based row of the pattern table
    QString text;
    bool matches;
};

std::vector<PatternCase> patternCases()
{
    const QString pem = u("-----BEGIN ");
    return {
        // 1 payment cards
        {1, u("card 4111111111111111 exp"), true},
        {1, u("4222222222222"), true},
        {1, u("5500000000000004"), true},
        {1, u("x340000000000009x"), true},
        {1, u("371449635398431"), true},
        {1, u("6011000990139424"), true},
        {1, u("6500000000000002"), true},
        {1, u("4111 1111 1111 1111"), false},
        {1, u("4111-1111-1111-1111"), false},
        {1, u("411111111111"), false},
        {1, u("5600000000000000"), false},
        {1, u("350000000000000"), false},
        {1, u("601100000000000"), false},
        // 2 AWS access-key IDs
        {2, u("AKIA") + run(upperDigits, 16), true},
        {2, u("id=ASIA") + run(upperDigits, 16), true},
        {2, u("A3TX") + run(upperDigits, 16), true},
        {2, u("AKIA") + run(upperDigits, 15), false},
        {2, u("AKIA") + run("abcdefgh", 16), false},
        {2, u("AXYZ") + run(upperDigits, 16), false},
        // 3 private keys
        {3, pem + u("RSA PRIVATE KEY-----\nMIIE"), true},
        {3, pem + u("PRIVATE KEY-----"), true},
        {3, pem + u("OPENSSH PRIVATE KEY-----"), true},
        {3, pem + u("EC PRIVATE KEY-----"), true},
        {3, pem + u("DSA PRIVATE KEY-----"), true},
        {3, pem + u("PGP PRIVATE KEY BLOCK-----"), true},
        {3, pem + u("PUBLIC KEY-----"), false},
        {3, pem + u("CERTIFICATE-----"), false},
        {3, pem + u("ENCRYPTED PRIVATE KEY-----"), false},
        {3, pem + u("rsa private key-----"), false},
        // 4 bearer credentials
        {4, u("Authorization: Bearer abc.DEF-ghi_jk~l+m/n=="), true},
        {4, u("Bearer\tx"), true},
        {4, u("bearer abcdef"), false},
        {4, u("Bearer"), false},
        {4, u("Bearer   !!"), false},
        // 5 password assignments
        {5, u("password=hunter22"), true},
        {5, u("PASSWORD : 'abcd'"), true},
        {5, u("db_pass=\"x1y2\""), true},
        {5, u("Mysql_Pwd:s3cr3t!"), true},
        {5, u("passphrase = correcthorse"), true},
        {5, u("password=abc"), false},
        {5, u("password is hunter22"), false},
        {5, u("password= 'ab'"), false},
        {5, u("pass=hunter22"), false},
        // 6 API-key assignments
        {6, u("api_key=") + run(alnum, 20), true},
        {6, u("Client_Secret: \"") + run(alnum, 12) + u("\""), true},
        {6, u("ACCESS_TOKEN = ") + u("abc.def+ghi-jk_l"), true},
        {6, u("api_key=") + run(alnum, 11), false},
        {6, u("api_key is ") + run(alnum, 20), false},
        {6, u("apitoken=") + run(alnum, 20), false},
        // 7 OpenAI secret keys
        {7, u("sk-") + run(urlSafe, 40), true},
        {7, u("sk-proj-") + run(urlSafe, 32), true},
        {7, u("sk-admin-") + run(alnum, 32), true},
        {7, u("sk-") + run(urlSafe, 31), false},
        {7, u("SK-") + run(urlSafe, 40), false},
        // 8 Anthropic API keys
        {8, u("sk-ant-") + run(urlSafe, 30), true},
        {8, u("sk-ant-") + run(urlSafe, 29), false},
        // 9 Google API keys
        {9, u("AIza") + run(urlSafe, 35), true},
        {9, u("AIza") + run(urlSafe, 34), false},
        {9, u("aiza") + run(urlSafe, 35), false},
        // 10 GitHub tokens
        {10, u("ghp_") + run(alnum, 36), true},
        {10, u("gho_") + run(alnum, 36), true},
        {10, u("ghu_") + run(alnum, 36), true},
        {10, u("ghs_") + run(alnum, 36), true},
        {10, u("ghr_") + run(alnum, 36), true},
        {10, u("github_pat_") + run("aZ3_k", 82), true},
        {10, u("ghp_") + run(alnum, 35), false},
        {10, u("ghx_") + run(alnum, 36), false},
        {10, u("github_pat_") + run("aZ3_k", 81), false},
        // 11 Stripe keys
        {11, u("sk_live_") + run(alnum, 24), true},
        {11, u("rk_test_") + run(alnum, 34), true},
        {11, u("sk_live_") + run(alnum, 23), false},
        {11, u("sk_prod_") + run(alnum, 24), false},
        {11, u("pk_live_") + run(alnum, 24), false},
        // 12 Paddle keys
        {12, u("paddle_v2_live_") + run(urlSafe, 30), true},
        {12, u("paddle_v2_test_") + run(urlSafe, 45), true},
        {12, u("paddle_v2_live_") + run(urlSafe, 29), false},
        {12, u("paddle_v1_live_") + run(urlSafe, 30), false},
        // 13 billing-platform keys
        {13, u("am_live_") + run(urlSafe, 30), true},
        {13, u("am_sk_test_") + run(urlSafe, 30), true},
        {13, u("am_live_") + run(urlSafe, 29), false},
        // 14 webhook signing secrets
        {14, u("whsec_") + run(alnum, 32), true},
        {14, u("whsec_") + run(alnum, 31), false},
        // 15 generic prefixed keys
        {15, u("token_") + run(alnum, 24), true},
        {15, u("pk_") + run(alnum, 64), true},
        {15, u("my_secret_") + run(alnum, 30), true},
        {15, u("token_") + run(alnum, 23), false},
        {15, u("tok_") + run(alnum, 24), false},
        {15, u("token-") + run(alnum, 24), false},
        // 16 GitLab tokens
        {16, u("glpat-") + run("aZ3-k", 20), true},
        {16, u("glpat-") + run("aZ3-k", 19), false},
        // 17 npm tokens
        {17, u("npm_") + run(alnum, 36), true},
        {17, u("npm_") + run(alnum, 35), false},
        // 18 Slack tokens
        {18, u("xoxb-1234567890"), true},
        {18, u("xoxp-") + run(alnum, 72), true},
        {18, u("xoxa-"), false},
        {18, u("xoxb-123456789"), false},
        {18, u("xoxz-1234567890"), false},
        // 19 Hugging Face tokens
        {19, u("hf_") + run(alnum, 34), true},
        {19, u("hf_") + run(alnum, 33), false},
        // 20 SendGrid keys
        {20, u("SG.") + run(urlSafe, 22) + u(".") + run(urlSafe, 43), true},
        {20, u("SG.") + run(urlSafe, 22) + u(".") + run(urlSafe, 42), false},
        {20, u("SG.") + run(urlSafe, 21) + u(".") + run(urlSafe, 43), false},
        // 21 JSON Web Tokens
        {21, u("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl"), true},
        {21, u("token: eyJa.eyJb.c"), true},
        {21, u("eyJhbGciOiJIUzI1NiJ9.abc.sig"), false},
        {21, u("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0"), false},
        {21, u("eyJ.eyJa.c"), false},
        // 22 hexadecimal secret assignments
        {22, u("key=") + run(hex, 32), true},
        {22, u("SALT: '") + run("ABCDEF0123456789", 64) + u("'"), true},
        {22, u("Hash = ") + run(hex, 40), true},
        {22, u("key=") + run(hex, 31), false},
        {22, u("hash=") + run("0123456789abcdeg", 32), false},
    };
}

} // namespace

TEST(SensitiveDataDetector, AllPatternsCompileInTableOrder)
{
    ASSERT_EQ(SDD::patterns().size(), 22);
    EXPECT_EQ(SDD::compiledPatterns().size(), 22);
    // Table order decides which pattern reports a text that several would match.
    EXPECT_EQ(SDD::compiledPatterns().firstMatch(u("sk-ant-") + run(urlSafe, 40)), 6);
}

TEST(SensitiveDataDetector, EachPatternHitsAndMisses)
{
    std::vector<SDD::PatternSet> single;
    for (const QString& source : SDD::patterns())
        single.push_back(SDD::PatternSet::compile({source}));
    for (const PatternCase& c : patternCases()) {
        ASSERT_GE(c.pattern, 1);
        ASSERT_LE(c.pattern, 22);
        ASSERT_EQ(single[c.pattern - 1].size(), 1);
        EXPECT_EQ(single[c.pattern - 1].firstMatch(c.text) == 0, c.matches)
            << "pattern " << c.pattern << ": " << c.text.toStdString();
        // Every hit is also found by the whole list.
        if (c.matches) {
            EXPECT_TRUE(SDD::containsSensitiveData(c.text)) << c.text.toStdString();
        }
    }
}

TEST(SensitiveDataDetector, OrdinaryTextIsNotSensitive)
{
    const char* const texts[] = {
        "",
        "Hello, world",
        "Meeting at 10:30 in room 4",
        "https://example.com/some/path?query=1",
        "someone@example.com",
        "The quick brown fox jumps over the lazy dog.",
        "call 0049 30 1234567",
        "com.example.MyApplication",
        "password",
        "my key is on the table",
    };
    for (const char* text : texts)
        EXPECT_FALSE(SDD::containsSensitiveData(u(text))) << text;
}

TEST(SensitiveDataDetector, PasswordHeuristic)
{
    const std::pair<QString, bool> cases[] = {
        {u("aB3!efgh"), true},              // 8 characters, all four classes
        {u("aB3!efg"), false},              // 7 characters
        {u("  aB3!efgh \n"), true},         // trimmed first
        {u("aB3!") + run("x", 60), true},   // 64 characters
        {u("aB3!") + run("x", 61), false},  // 65 characters
        {u("abcDEF123456"), true},          // 12 characters of three classes
        {u("abcDEF12345"), false},          // 11 characters of three classes
        {u("abcdef!@1234"), true},          // three classes with a special character
        {u("abcd1234abcd1234"), true},      // 16 lower-case and digits, 8 distinct
        {u("abcd123abcd123ab"), false},     // 16 lower-case and digits, 7 distinct
        {u("abcdefghijklmnoP"), false},     // no digit
        {u("1234567890123456"), false},     // no letter
        {u("abcdefghijklmnop!"), false},    // letters and a special character only
        {u("aB3!ef gh"), false},            // a space inside
        {u("aB3!ef\tgh"), false},           // a tab inside
        {u("aB3!ef/gh"), false},            // a path
        {u("aB3!ef\\gh"), false},           // a Windows path
        {u("aB3!x@ex.com"), false},         // an e-mail address
        {u("aB3!x@excom"), true},           // "@" without "."
        {u("com.aB3!efgh"), false},         // reverse-DNS
        {u("COM.aB3!efgh"), true},          // that test keeps letter case
        {u("mailto:aB3!xyz"), false},
        {u("MAILTO:aB3!xyz"), false},       // the link test lower-cases
        {u("ssh:/aB3!xyzw"), false},        // a slash anyway
        {u("\u01C5bcdefghij12"), true},     // a title-case letter counts as upper case
        {u("abcDEF\u0663\u0664\u0665\u0666\u0667\u0668"), true}, // Arabic-Indic digits are digits
        {u("aB3!e\u0301fgh"), true},        // 8 characters, 9 code units
        {u("aB3!\U0001F468\u200D\U0001F469\u200D\U0001F467x"), false}, // 6 characters, 13 code units
        {u(""), false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(SDD::isLikelyPassword(text), expected) << text.toStdString();
    EXPECT_TRUE(SDD::containsSensitiveData(u("aB3!efgh")));
}

TEST(SensitiveDataDetector, SearchesOnlyTheFirst16384CodeUnits)
{
    const QString card = u("4111111111111111");
    const auto textWithCardAt = [&card](qsizetype offset) {
        QString text = run("ab ", static_cast<int>(offset));
        text.append(card);
        text.append(run(" x", 200));
        return text;
    };
    EXPECT_TRUE(SDD::containsSensitiveData(textWithCardAt(0)));
    EXPECT_TRUE(SDD::containsSensitiveData(textWithCardAt(SDD::searchWindow - card.size())));
    // Straddling the end of the window: the part inside is too short to be a card number.
    EXPECT_FALSE(SDD::containsSensitiveData(textWithCardAt(SDD::searchWindow - 4)));
    EXPECT_FALSE(SDD::containsSensitiveData(textWithCardAt(SDD::searchWindow)));

    // The window counts UTF-16 code units: each emoji before the card takes two of them.
    QString emoji;
    for (int i = 0; i < SDD::searchWindow / 2 - 4; ++i)
        emoji.append(u("\U0001F600"));
    EXPECT_FALSE(SDD::containsSensitiveData(emoji + card));
    EXPECT_TRUE(SDD::containsSensitiveData(emoji.left(emoji.size() - 16) + card));

    // A 10 MB text with its secret up front is found; one with it at the end is not.
    const QString filler = run("lorem ipsum ", 10 * 1024 * 1024);
    EXPECT_TRUE(SDD::containsSensitiveData(card + filler));
    EXPECT_FALSE(SDD::containsSensitiveData(filler + card));
}

TEST(SensitiveDataDetector, APatternThatDoesNotCompileIsSkippedAndLogged)
{
    ScopedLogCapture capture;
    const SDD::PatternSet set = SDD::PatternSet::compile({u("(unclosed"), u("abc"), u("[z-a]"), u("x+y")});
    EXPECT_EQ(set.size(), 2);
    EXPECT_EQ(set.firstMatch(u("--abc--")), 1); // indices stay those of the source list
    EXPECT_EQ(set.firstMatch(u("xxy")), 3);
    EXPECT_EQ(set.firstMatch(u("(unclosed")), -1);
    ASSERT_EQ(capture.logged().size(), 2);
    EXPECT_TRUE(capture.logged().at(0).startsWith(u("[SensitiveDataDetector] Pattern 1 skipped")));
    EXPECT_TRUE(capture.logged().at(1).startsWith(u("[SensitiveDataDetector] Pattern 3 skipped")));
    EXPECT_EQ(SDD::PatternSet().firstMatch(u("abc")), -1);
}

TEST(SensitiveDataDetector, SharedPatternsServeManyThreads)
{
    std::vector<std::pair<QString, bool>> inputs;
    for (int i = 0; i < 400; ++i) {
        if (i % 2 == 0)
            inputs.emplace_back(u("note ") + QString::number(i) + u(" ghp_") + run(alnum, 36), true);
        else
            inputs.emplace_back(u("plain note number ") + QString::number(i), false);
    }
    const QList<bool> results = QtConcurrent::blockingMapped<QList<bool>>(
        inputs, [](const std::pair<QString, bool>& input) { return SDD::containsSensitiveData(input.first); });
    ASSERT_EQ(results.size(), static_cast<qsizetype>(inputs.size()));
    for (size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(results.at(static_cast<qsizetype>(i)), inputs[i].second) << i;
}
