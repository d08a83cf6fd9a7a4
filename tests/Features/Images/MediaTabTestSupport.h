#pragma once

#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Features/GIF/GifPickerViewModel.h"
#include "Features/Images/ImagesViewModel.h"
#include "Features/Images/MediaGridListModel.h"
#include "Platform/SystemLog.h"
#include "Services/PasteServiceFixture.h"
#include "support/GifFixture.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

namespace pastrelo::test {

// The media tabs over a real store on a database in a temporary folder, with real image files
// beside it and the real paste service whose platform seams are fakes.
class MediaTabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager.open();
        DatabaseMigration::migrate(manager.db());
        store = std::make_unique<ClipboardStore>(ClipboardRepository(manager.db()));
        store->setClock([this] { return now = now.addSecs(1); });
    }

    MediaGridTabModel::Environment environment()
    {
        MediaGridTabModel::Environment env;
        env.pasteService = paste.service.get();
        env.isMasked = [this](const ClipboardItem& item) { return masking && item.isSensitive; };
        return env;
    }
    std::unique_ptr<ImagesViewModel> imagesTab() { return std::make_unique<ImagesViewModel>(store.get(), environment()); }
    std::unique_ptr<GifPickerViewModel> gifTab() { return std::make_unique<GifPickerViewModel>(store.get(), environment()); }

    // A PNG or GIF file of one colour in the media folder.
    QString imageFile(const QString& fileName, QColor colour = Qt::red, QSize size = {64, 48})
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        const QString path = folder + QLatin1Char('/') + fileName;
        const QByteArray format = fileName.section(QLatin1Char('.'), -1).toLower().toLatin1();
        if (format == "gif")
            writeGif(path, colour, size);
        else
            EXPECT_TRUE(image.save(path, format.constData()));
        return path;
    }

    // Stores an item on top of the history under a name of the test's choosing.
    ClipboardItem add(const QString& name, ClipboardType type, std::optional<QString> text,
                      std::optional<QString> imagePath, std::optional<QString> source = QStringLiteral("Viewer"),
                      bool isSensitive = false)
    {
        now = now.addSecs(1);
        const ClipboardItem item(QUuid::createUuid(), type, now, now, std::move(text), std::move(imagePath),
                                 std::nullopt, std::move(source), std::nullopt, false, false, isSensitive,
                                 QStringLiteral("hash-") + name);
        store->add(item);
        ids.insert(name, item.id);
        return item;
    }
    ClipboardItem image(const QString& name, std::optional<QString> source = QStringLiteral("Viewer"))
    {
        // A colour of its own, so that a pasted picture tells which item it was.
        const QColor colour = QColor::fromHsv(static_cast<int>(ids.size() * 37 % 360), 200, 220);
        return add(name, ClipboardType::image, std::nullopt, imageFile(name + QStringLiteral(".png"), colour),
                   std::move(source));
    }

    QUuid id(const QString& name) const { return ids.value(name); }
    QUuid id(const char* name) const { return id(QString::fromUtf8(name)); }
    QString name(const QUuid& uuid) const { return ids.key(uuid, QStringLiteral("?")); }
    QStringList names(const QSet<QUuid>& set) const
    {
        QStringList result;
        for (const QUuid& uuid : set)
            result.append(name(uuid));
        result.sort();
        return result;
    }
    QStringList names(const QList<ClipboardItem>& items) const
    {
        QStringList result;
        for (const ClipboardItem& item : items)
            result.append(name(item.id));
        return result;
    }
    // The grid as shown, in order.
    QStringList shown(const MediaGridTabModel& tab) const
    {
        QStringList result;
        const MediaGridListModel& list = *tab.list();
        for (int row = 0; row < list.rowCount(); ++row)
            result.append(name(list.itemAt(row)->id));
        return result;
    }

    QString folder = makeTempDir(QStringLiteral("media"));
    DatabaseManager manager{[this] { return folder; }};
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000, QTimeZone::utc());
    PasteFixture paste;
    std::unique_ptr<ClipboardStore> store;
    QMap<QString, QUuid> ids;
    bool masking = true;
    ScopedLogCapture capture;

private:
    static void writeGif(const QString& path, QColor colour, QSize size)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(makeGif(size, {colour, colour.darker()}));
    }
};

} // namespace pastrelo::test
