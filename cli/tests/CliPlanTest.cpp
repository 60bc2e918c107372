// chenfan-cli's plan of a whole library: what a tree of folders lists (hidden entries, links,
// loops, pipes), where each output goes, how names are numbered with and without
// --skip-existing, and how --shard cuts the list. Nothing converts here: the files are empty.
#include "Analysis.h"
#include "CatalogueChoice.h"
#include "CliArguments.h"
#include "ConversionPlan.h"
#include "Formats.h"
#include "InputTree.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

using namespace cli;

namespace {

class LibraryPlan : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* folder : {"in/a/deep", "in/.hid", "in/out", "out", "other"})
            ASSERT_TRUE(QDir(dir.path()).mkpath(folder));
        for (const char* f : {"in/b.avi", "in/a/clip.avi", "in/a/clip.mkv", "in/a/deep/x.avi",
                              "in/.hidden.avi", "in/.hid/y.avi", "in/out/old.flv", "other/b.avi"})
            touch(f);
        // A link to a file is a file; a link to a folder listed already, or back up the tree,
        // is not listed again; a link to nothing and a pipe are refused.
        ASSERT_TRUE(QFile::link(path("in/b.avi"), path("in/filelink.avi")));
        ASSERT_TRUE(QFile::link(path("in/a"), path("in/link-to-a")));
        ASSERT_TRUE(QFile::link(path("in"), path("in/a/deep/up")));
        ASSERT_TRUE(QFile::link(path("in/nowhere"), path("in/dangling")));
        ASSERT_EQ(QProcess::execute("mkfifo", {path("in/pipe")}), 0);
    }
    void touch(const QString& name) const {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

    ConvertRequest request(QStringList files, QString out = {}) const {
        ConvertRequest r;
        r.code = 1100;
        r.presets = *catalogue::defaultPresetPositions(1100);
        r.outputFolder = QDir::toNativeSeparators(out.isEmpty() ? path("out") : out);
        r.files = files;
        return r;
    }

    // input -> output (or "!" and the problem) of every planned input.
    static std::map<QString, QString> outputsOf(const Plan& plan) {
        std::map<QString, QString> m;
        for (const PlannedInput& f : plan.inputs)
            m[f.input] = f.problem.isEmpty() ? f.output() : "!" + f.problem;
        return m;
    }

    QTemporaryDir dir;
};

TEST_F(LibraryPlan, AFolderListsItsFilesInAStableOrderWithoutHiddenOnesLoopsOrTheOutputs) {
    ListingOptions options;
    options.recursive = true;
    options.skippedFolder = path("in/out");
    const InputList list = listInputs({path("in"), path("other/b.avi")}, options);
    QStringList seen;
    for (const InputEntry& e : list.entries)
        seen << QStringLiteral("%1:%2%3").arg(e.root).arg(e.relative,
                                                          e.problem.isEmpty() ? "" : "!");
    EXPECT_EQ(seen, (QStringList{"0:a/clip.avi", "0:a/clip.mkv", "0:a/deep/x.avi", "0:b.avi",
                                 "0:dangling!", "0:filelink.avi", "0:pipe!",
                                 "1:" + path("other/b.avi")}));
    EXPECT_EQ(list.pathOf(list.entries[2]), QDir::toNativeSeparators(path("in/a/deep/x.avi")));
    EXPECT_EQ(list.pathOf(list.entries.back()), QDir::toNativeSeparators(path("other/b.avi")));

    // Without -r: the folder's own files only; the output folder, when it is not skipped, is
    // just another sub-folder.
    const InputList flat = listInputs({path("in")}, {});
    QStringList top;
    for (const InputEntry& e : flat.entries)
        top << e.relative;
    EXPECT_EQ(top, (QStringList{"b.avi", "dangling", "filelink.avi", "pipe"}));
}

TEST_F(LibraryPlan, OutputsKeepTheirSubFoldersAndAreNumberedWithinEachFolder) {
    ConvertRequest r = request({path("in"), path("other/b.avi")});
    r.recursive = true;
    const Plan plan = makePlan(r);
    ASSERT_TRUE(plan.ready);
    const auto out = [&](const QString& name) { return QDir::toNativeSeparators(path(name)); };
    EXPECT_EQ(outputsOf(plan),
              (std::map<QString, QString>{
                  {out("in/a/clip.avi"), out("out/a/clip.flv")},
                  {out("in/a/clip.mkv"), out("out/a/clip_1.flv")},
                  {out("in/a/deep/x.avi"), out("out/a/deep/x.flv")},
                  {out("in/b.avi"), out("out/b.flv")},
                  {out("in/dangling"), "!链接指向的文件不存在"},
                  {out("in/filelink.avi"), out("out/filelink.flv")},
                  {out("in/out/old.flv"), out("out/out/old.flv")},
                  {out("in/pipe"), "!不是普通文件（设备、管道或套接字），不能转换"},
                  {out("other/b.avi"), out("out/b_1.flv")},
              }));
    EXPECT_EQ(plan.listed, plan.inputs.size());

    // A file on disk takes a name from the window's numbering; with --skip-existing the names
    // stay what they were, so that the same command finds the outputs of its earlier run.
    ASSERT_TRUE(QDir(path("out")).mkpath("a"));
    touch("out/a/clip.flv");
    const auto numbered = outputsOf(makePlan(r));
    EXPECT_EQ(numbered.at(out("in/a/clip.avi")), out("out/a/clip_1.flv"));
    EXPECT_EQ(numbered.at(out("in/a/clip.mkv")), out("out/a/clip_2.flv"));
    r.skipExisting = true;
    const auto stable = outputsOf(makePlan(r));
    EXPECT_EQ(stable.at(out("in/a/clip.avi")), out("out/a/clip.flv"));
    EXPECT_EQ(stable.at(out("in/a/clip.mkv")), out("out/a/clip_1.flv"));

    // The plan hands the engine what the window would: taskOptions of the row's settings.
    const Plan again = makePlan(r);
    const conversion::TaskOptions task = taskOptionsOf(again, again.inputs.front());
    EXPECT_EQ(task.outputPath, again.inputs.front().output());
    EXPECT_EQ(task.output.FileExt, ".flv");
    EXPECT_EQ(task.input.FileName, again.inputs.front().input);
    EXPECT_TRUE(task.output.KeepMetadata);
    // --no-metadata reaches every input's record.
    r.keepMetadata = false;
    const Plan bare = makePlan(r);
    for (const PlannedInput& input : bare.inputs)
        EXPECT_FALSE(taskOptionsOf(bare, input).output.KeepMetadata) << input.input.toStdString();
}

TEST_F(LibraryPlan, NoOutputIsEverAnInputEvenWhenNamesIgnoreTheDisk) {
    // Inputs converted into their own folder: x.avi's output would be the input x.flv, and x.flv's
    // own name is itself.
    touch("other/x.avi");
    touch("other/x.flv");
    for (const bool skipExisting : {false, true}) {
        for (const bool overwrite : {false, true}) {
            if (skipExisting && overwrite)
                continue;
            ConvertRequest r = request({path("other")}, path("other"));
            r.skipExisting = skipExisting;
            r.overwrite = overwrite;
            const auto outputs = outputsOf(makePlan(r));
            const QString x = QDir::toNativeSeparators(path("other/x"));
            EXPECT_EQ(outputs.at(x + ".avi"), x + "_1.flv") << skipExisting << overwrite;
            EXPECT_NE(outputs.at(x + ".flv"), x + ".flv") << skipExisting << overwrite;
            EXPECT_NE(outputs.at(x + ".flv"), x + ".avi") << skipExisting << overwrite;
        }
    }
}

TEST_F(LibraryPlan, ShardsCutTheListIntoDisjointPartsThatNameEveryInputAsTheWholeDoes) {
    // Enough files that every shard gets some.
    ASSERT_TRUE(QDir(path("in")).mkpath("many"));
    for (int i = 0; i < 60; ++i)
        touch(QStringLiteral("in/many/f%1.avi").arg(i));
    ConvertRequest r = request({path("in")});
    r.recursive = true;
    r.skipExisting = true;
    const auto whole = outputsOf(makePlan(r));
    std::map<QString, QString> together;
    for (int k = 1; k <= 3; ++k) {
        r.shardIndex = k;
        r.shardCount = 3;
        const Plan plan = makePlan(r);
        EXPECT_EQ(plan.listed, whole.size());
        EXPECT_GT(plan.inputs.size(), 10u) << k;
        for (const auto& [input, output] : outputsOf(plan))
            EXPECT_TRUE(together.emplace(input, output).second)
                << "in two shards: " << input.toStdString();
    }
    EXPECT_EQ(together, whole);

    // The hash is FNV-1a of the UTF-8 path: the same on every machine and in every build.
    EXPECT_EQ(shardHash(QString()), 0xcbf29ce484222325ull);
    EXPECT_EQ(shardHash(QStringLiteral("a")), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(shardHash(QStringLiteral("片段/a.avi")), shardHash(QString::fromUtf8("片段/a.avi")));
    EXPECT_TRUE(inShard(QStringLiteral("a"), 1, 1));
}

// Both front ends plan every format alike: the window adds a file and shows the new row (which
// names its output after the format's title), the command line plans the same file; the output
// names and the containers the engine plans are the same.
TEST_F(LibraryPlan, EveryFormatIsNamedAndPlannedAlikeByTheWindowAndTheCommandLine) {
    engine::PlanSource source;
    source.durationUs = 10'000'000;
    source.video = true;
    source.picture = QSize(640, 360);
    source.frameRate = AVRational{25, 1};
    source.sounds = {{44100, 2}};
    source.defaultSound = 0;
    const auto containerOf = [&](const conversion::TaskOptions& t) {
        engine::PlanError why;
        const auto plan = engine::planTask(t.input, t.output, t.outputPath, source, &why);
        return plan ? QString::fromUtf8(plan->output.muxer->name) : "!" + why.why;
    };
    const QString input = QDir::toNativeSeparators(path("in/b.avi"));
    const QString folder = QDir::toNativeSeparators(path("out"));
    for (const int code : catalogue::allFormatCodes()) {
        SCOPED_TRACE(code);
        conversion::CatalogueChoice window;
        const auto at = catalogue::positionsOfFormat(code);
        ASSERT_TRUE(at && window.chooseCategory(at->category) && window.chooseFormat(at->format));
        conversion::OutputNameRequest naming;
        naming.folder = folder;
        naming.inputPath = input;
        conversion::RowSettings row = window.prepareNewFile(naming).settings;
        const QString added = row.outputName;
        ASSERT_TRUE(window.restore(row));
        EXPECT_EQ(row.outputName, added) << "showing the row renames it";
        const conversion::TaskOptions fromWindow = conversion::taskOptions(input, folder, row);

        ConvertRequest r = request({input});
        r.code = code;
        r.presets = *catalogue::defaultPresetPositions(code);
        const Plan plan = makePlan(r);
        ASSERT_EQ(plan.inputs.size(), 1u);
        const conversion::TaskOptions fromCli = taskOptionsOf(plan, plan.inputs[0]);

        EXPECT_EQ(fromCli.outputPath, fromWindow.outputPath);
        const QString container = containerOf(fromWindow);
        EXPECT_FALSE(container.startsWith('!')) << container.toStdString();
        EXPECT_EQ(containerOf(fromCli), container);
    }
}

} // namespace
