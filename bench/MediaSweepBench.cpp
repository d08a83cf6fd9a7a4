// The start-up sweep of media files without rows, on a large history where every file has its
// row (the usual case: nothing to remove, everything to look at).
#include "BenchMain.h"

#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Core/Database/Statement.h"
#include "Core/Database/Transaction.h"
#include "Core/Storage/MediaSweeper.h"

#include <QFile>
#include <QUuid>

using namespace pastrelo;

namespace {

void sweepWithNothingToRemove(benchmark::State& state, bool knowingNames)
{
    bench::PrivateRoot root;
    DatabaseManager manager([&root] { return root.path(); });
    manager.open();
    DatabaseMigration::migrate(manager.db());
    const QString images = root.path() + QStringLiteral("/Pastrelo/Media/Images");
    const QString files = root.path() + QStringLiteral("/Pastrelo/Media/Files");
    QDir().mkpath(images);
    QDir().mkpath(files);
    const int rows = int(state.range(0));
    const int withImage = int(state.range(1));
    QSet<QString> known; // what the loaded history names, as the program passes it
    {
        Transaction transaction(manager.db());
        Statement insert(manager.db(), "INSERT INTO clipboard_items (id, type, image_path, created_at, updated_at)"
                                       " VALUES (?, 'text', ?, 0, 0);");
        for (int i = 0; i < rows; ++i) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            std::optional<QString> path;
            if (i < withImage) {
                path = images + QLatin1Char('/') + id + QStringLiteral(".png");
                QFile(*path).open(QIODevice::WriteOnly);
                if (knowingNames)
                    known.insert(id + QStringLiteral(".png"));
            }
            insert.bindText(1, id);
            insert.bindText(2, path);
            insert.step();
            insert.reset();
        }
        transaction.commit();
    }
    const QDateTime now = QDateTime::currentDateTime().addSecs(60);
    for (auto _ : state)
        benchmark::DoNotOptimize(MediaSweeper::removeUnreferenced(manager.db(), images, files, now, known));
    state.counters["rows"] = rows;
    state.counters["files"] = withImage;
}

} // namespace

void BM_SweepWithNothingToRemove(benchmark::State& state) { sweepWithNothingToRemove(state, false); }
// As at the end of the start-up load: the names of the history in memory spare the rows.
void BM_SweepKnowingTheHistorysNames(benchmark::State& state) { sweepWithNothingToRemove(state, true); }

// Rows, of which the first so many have an image file.
BENCHMARK(BM_SweepWithNothingToRemove)->Args({1000, 100})->Args({100000, 10000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SweepKnowingTheHistorysNames)->Args({1000, 100})->Args({100000, 10000})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return bench::run(argc, argv);
}
