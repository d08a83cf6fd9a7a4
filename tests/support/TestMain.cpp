#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Every test process gets its own HOME-like folders so it never reads or writes the user's own
// settings, history or autostart entries.
int main(int argc, char** argv)
{
    const QString base = qEnvironmentVariableIsSet("PASTRELO_TEST_TMP") ? qEnvironmentVariable("PASTRELO_TEST_TMP")
                                                                         : QDir::tempPath();
    QTemporaryDir root(base + QStringLiteral("/pastrelo-test-XXXXXX"));
    if (!root.isValid())
        return 2;
    const QByteArray rootPath = QFile::encodeName(root.path());
    qputenv("PASTRELO_TEST_ROOT", rootPath);
    qputenv("XDG_CONFIG_HOME", rootPath + "/config");
    qputenv("XDG_DATA_HOME", rootPath + "/data");
    qputenv("XDG_CACHE_HOME", rootPath + "/cache");
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        QDir().mkpath(root.path() + QStringLiteral("/runtime"));
        QFile::setPermissions(root.path() + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", rootPath + "/runtime");
    }

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
