// The list kept on disk: its file read back after each kind of change, a crash's leftover
// offered to the next start, broken or foreign files passed over.
#include "ListRecovery.h"
#include "ListFile.h"
#include "MediaList.h"
#include "QtPrinters.h"
#include "RowTexts.h"
#include "TestRows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace medialist;
using medialist::testrows::rowOf;

namespace {

// What the list's file keeps of a row, as text that shows what differs.
QString kept(const MediaRow& r) {
    // Builds one line of text from what the list file keeps of a row: the input, category/format,
    // presets, output name, task number, finished state, every profile field as name=value, and
    // the rate mode with both its values. Comparing these strings makes a failing EXPECT show
    // which field differs.
    const conversion::RowSettings& s = r.settings;
    QStringList presets;
    for (int p : s.choice.presets)
        presets << QString::number(p);
    QStringList profile;
    // Profile fields are listed one by one through forEachField, so every field the profile has
    // takes part in the comparison.
    catalogue::forEachField(s.profile, [&profile](const char* name, const auto& field) {
        profile << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(field);
    });
    // The two-argument arg call fills %4 and %5 together; the chained calls always fill the lowest
    // marker left, so %10 and %11 are filled last.
    return QStringLiteral("%1 | %2/%3 [%4] | %5 | task %6 | %7 | %8 | %9 %10 %11")
        .arg(r.inputPath)
        .arg(s.choice.format.category)
        .arg(s.choice.format.format)
        .arg(presets.join(','), s.outputName)
        .arg(r.taskNumber)
        .arg(r.progress.finished ? "converted" : "to convert")
        .arg(profile.join(' '))
        .arg(conversion::rateModeName(s.rate.mode))
        .arg(s.rate.targetBytes)
        .arg(s.rate.quality);
}

QStringList keptRows(const std::vector<MediaRow>& rows) {
    QStringList all;
    for (const MediaRow& r : rows)
        all << kept(r);
    return all;
}

// A file that cannot be opened reads as empty bytes, which decodeListFile refuses as not JSON.
QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file as the writing thread leaves it once it caught up with `list`: its rows, or nothing
// when the file is gone.
std::optional<std::vector<MediaRow>> settledFile(const QString& path, const MediaList& list) {
    // The file is written by another thread, so it is polled every 10 ms for up to 5 s until its
    // rows match the list's. A missing file counts as settled only when the list is empty;
    // otherwise the loop keeps waiting.
    QElapsedTimer t;
    t.start();
    const QStringList want = keptRows(list.rows());
    while (t.elapsed() < 5000) {
        QTest::qWait(10);
        if (!QFile::exists(path)) {
            if (list.isEmpty())
                return std::nullopt;
            continue;
        }
        QString why;
        auto rows = decodeListFile(read(path), &why);
        if (rows && keptRows(*rows) == want)
            return rows;
    }
    // After the time limit the last readable state is returned, so the caller's comparison shows
    // how it differs.
    return decodeListFile(read(path), nullptr);
}

} // namespace

TEST(ListFile, EveryRowComesBackWithItsSettingsAndEnd) {
    std::vector<MediaRow> rows;
    rows.push_back(rowOf(QStringLiteral("a.avi"), 2, 1100));
    rows.push_back(rowOf(QStringLiteral("电影 b.mkv"), 1, 13)); // VCD, a name in Chinese
    rows.push_back(rowOf(QStringLiteral("c.mov"), 3, 100));     // MP3
    // Each row departs from its defaults in a different place (preset, profile, output name, rate
    // mode, finished state, progress, edit settings), so any field lost in encoding or decoding
    // shows up below.
    rows[0].settings.choice.presets[1] = 5;
    rows[0].settings.profile.Video_VideoBitrate = 1600000;
    rows[0].settings.profile.Video_VideoFilters = QStringLiteral("hflip");
    rows[0].settings.outputName = QStringLiteral("holiday.flv");
    rows[0].settings.rate.mode = conversion::RateMode::TargetSize;
    rows[0].settings.rate.targetBytes = 25'000'000;
    rows[2].settings.rate.mode = conversion::RateMode::Quality;
    rows[2].settings.rate.quality = 30;
    rows[1].progress.finished = true;
    rows[2].progress.reported = true; // a report that is not kept
    rows[2].progress.currentUs = 3'000'000;
    conversion::EditSettings& edit = rows[0].settings.edit; // every edit setting
    edit.startUs = 1'500'000;
    edit.endUs = 61'250'000;
    edit.crop = QRect(0, 60, 640, 360);
    edit.rotate = 90;
    edit.flipHorizontal = edit.flipVertical = true;
    edit.audioTrack = 2;
    edit.subtitleFile = QStringLiteral("/v/电影.srt");
    edit.subtitleCharset = QStringLiteral("GB18030");
    rows[1].settings.edit.subtitleStream = 3;

    QString why;
    const auto back = decodeListFile(encodeListFile(rows), &why);
    ASSERT_TRUE(back) << why.toStdString();
    // First the kept fields as text, then the full settings of each row compared as data, which
    // also covers the edit settings that kept() leaves out.
    EXPECT_EQ(keptRows(*back), keptRows(rows));
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ((*back)[i].settings, rows[i].settings) << i;
    // a converted row comes back converted and is passed by at the next Start
    EXPECT_TRUE((*back)[1].alreadyConverted);
    EXPECT_FALSE((*back)[0].alreadyConverted);
    EXPECT_FALSE((*back)[2].progress.reported);
    // An empty list encodes to a file that decodes to zero rows, not a failure.
    EXPECT_EQ(decodeListFile(encodeListFile({}), &why)->size(), 0u);
}

// A crash of the version before leaves its own file: its rows come back with their choice,
// profile and name (the engine's records it kept beside them are made anew at Start).
TEST(ListFile, TheVersionBeforesFileIsRead) {
    // The earlier layout puts choice, outputName and the converted flag on the row, and the
    // profile fields flat under "settings". The current layout, as the edits in the next test
    // show, keeps choice, profile and outputName inside "settings".
    const QByteArray v1 = R"({"kind": "chenfan-file-list", "version": 1, "rows": [{
        "input": "/v/a.avi",
        "choice": {"category": 0, "format": 0, "presets": [0, 5, 9, 10, 1, 0]},
        "settings": {"Video_FileExt": ".flv", "Video_VideoCodec": "", "Video_VideoTag": "",
            "Video_AudioCodec": "libmp3lame", "Video_AudioChannels": "2",
            "Video_AudioSampleRate": "22050", "Video_AudioBitrate": 128000,
            "Video_VideoBitrate": 1600000, "Video_FrameSize": "", "Video_FrameRate": "25.00",
            "Video_FrameAspectRatio": "", "Video_AudioVolume": "256", "Video_TargetType": "",
            "Video_NormType": "", "Video_DisableVideo": false, "Video_FileFormat": "",
            "Video_VideoFilters": ""},
        "outputName": "a.flv", "taskNumber": 1, "converted": true,
        "inputRecord": {"FileName": "/v/a.avi"}, "outputRecord": {"FileName": "/o/a.flv"}}]})";
    QString why;
    const auto rows = decodeListFile(v1, &why);
    ASSERT_TRUE(rows) << why.toStdString();
    ASSERT_EQ(rows->size(), 1u);
    const MediaRow& r = rows->front();
    EXPECT_EQ(r.inputPath, QStringLiteral("/v/a.avi"));
    EXPECT_EQ(r.settings.choice.presets[1], 5);
    EXPECT_EQ(r.settings.profile.Video_VideoBitrate, 1600000);
    EXPECT_EQ(r.settings.profile.Video_AudioSampleRate, QStringLiteral("22050"));
    EXPECT_EQ(r.settings.outputName, QStringLiteral("a.flv"));
    EXPECT_EQ(r.settings.edit, conversion::EditSettings{}); // none kept: none made
    // The old "converted": true becomes alreadyConverted.
    EXPECT_TRUE(r.alreadyConverted);
}

TEST(ListFile, BrokenOrForeignFilesAreRefusedWithTheReason) {
    const QByteArray good = encodeListFile({rowOf(QStringLiteral("a.avi"), 1)});
    // Each helper copies a JSON object out, edits it and writes it back, because toObject and
    // toArray return copies. edited changes the root, editedRow the first row, editedSettings that
    // row's settings.
    auto edited = [&](const std::function<void(QJsonObject&)>& edit) {
        QJsonObject root = QJsonDocument::fromJson(good).object();
        edit(root);
        return QJsonDocument(root).toJson();
    };
    auto editedRow = [&](const std::function<void(QJsonObject&)>& edit) {
        return edited([&](QJsonObject& root) {
            QJsonArray rows = root["rows"].toArray();
            QJsonObject row = rows[0].toObject();
            edit(row);
            rows[0] = row;
            root["rows"] = rows;
        });
    };
    auto editedSettings = [&](const std::function<void(QJsonObject&)>& edit) {
        return editedRow([&](QJsonObject& row) {
            QJsonObject settings = row["settings"].toObject();
            edit(settings);
            row["settings"] = settings;
        });
    };
    // kMaxRows + 1 copies of the good row, since the loop runs up to and including kMaxRows: one
    // more than a list holds.
    QJsonArray tooMany;
    for (int i = 0; i <= kMaxRows; ++i)
        tooMany.append(QJsonDocument::fromJson(good).object()["rows"].toArray()[0]);
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"empty", QByteArray(), "not JSON"},
        {"cut short", good.left(good.size() / 2), "not JSON"},
        {"binary", QByteArray("\x89PNG\r\n\x1a\n\0\0", 10), "not JSON"},
        {"a list", "[1, 2]", "not a file list"},
        {"another program's", R"({"kind": "playlist", "version": 1, "rows": []})",
         "not a file list of this program"},
        {"a later version", edited([](QJsonObject& r) { r["version"] = 3; }), "another version"},
        {"no rows", edited([](QJsonObject& r) { r.remove("rows"); }), "\"rows\" is missing"},
        {"too many rows", edited([&](QJsonObject& r) { r["rows"] = tooMany; }),
         "more than a list holds"},
        {"a row without input", editedRow([](QJsonObject& r) { r["input"] = ""; }),
         "row 1: row \"input\" is empty"},
        {"a format outside the catalogue", editedSettings([](QJsonObject& s) {
             // Category 9 comes with an empty presets array; the reason expected is the presets
             // count, the check that fails on this input.
             s["choice"] = QJsonObject{{"category", 9}, {"format", 0}, {"presets", QJsonArray{}}};
         }),
         "presets\" does not hold six positions"},
        {"an entry outside its list", editedSettings([](QJsonObject& s) {
             QJsonObject c = s["choice"].toObject();
             // Position 1 set to 77, an entry the expected reason says names no format and
             // entries.
             c["presets"] = QJsonArray{0, 77, 0, 0, 0, 0};
             s["choice"] = c;
         }),
         "name no format and entries"},
        {"a bit rate as text", editedSettings([](QJsonObject& s) {
             QJsonObject p = s["profile"].toObject();
             // The bit rate given as a JSON string instead of a number.
             p["Video_VideoBitrate"] = "816000";
             s["profile"] = p;
         }),
         "profile \"Video_VideoBitrate\" is not a whole number"},
        {"no output name", editedSettings([](QJsonObject& s) { s["outputName"] = ""; }),
         "\"outputName\" is empty"},
        {"no settings", editedRow([](QJsonObject& r) { r.remove("settings"); }),
         "row \"settings\" is missing"},
        {"an edit's start as text", editedSettings([](QJsonObject& s) {
             // An edit's start given as a string, while a number is required.
             s["edit"] = QJsonObject{{"startUs", "5"}};
         }),
         "settings \"edit\" \"startUs\" is not a whole number"},
        {"an edit that is no object",
         editedSettings([](QJsonObject& s) { s["edit"] = QJsonArray{}; }),
         "settings \"edit\" is not an object"},
    };
    // Every case must be refused, and the reason is matched as a substring, so prefixes such as
    // "row 1: " may precede it.
    for (const Case& c : cases) {
        QString why;
        EXPECT_FALSE(decodeListFile(c.bytes, &why)) << c.what;
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.reason)))
            << c.what << ": " << why.toStdString();
    }
}

// Each kind of change reaches the file, read back and compared as data; a progress report
// alone writes nothing; an empty list has no file.
TEST(ListRecovery, TheFileFollowsEveryKindOfChange) {
    QTemporaryDir dir;
    MediaList list;
    // The recovery watches the list and writes its file into dir.
    ListRecovery recovery(&list, dir.path());
    ASSERT_TRUE(recovery.active());
    const QString path = recovery.filePath();
    EXPECT_EQ(QFileInfo(path).dir(), QDir(dir.path()));
    // Nothing is written before the first change.
    EXPECT_FALSE(QFile::exists(path));

    // Waits until the file matches the list; an empty list must leave no file at all.
    auto check = [&](const char* change) {
        const auto rows = settledFile(path, list);
        if (list.isEmpty()) {
            EXPECT_FALSE(rows) << change;
            return;
        }
        ASSERT_TRUE(rows) << change;
        EXPECT_EQ(keptRows(*rows), keptRows(list.rows())) << change;
    };
    list.append(rowOf(QStringLiteral("a.avi"), 1));
    list.append(rowOf(QStringLiteral("b.avi"), 2));
    list.append(rowOf(QStringLiteral("c.avi"), 3));
    check("added");
    list.rename(1, QStringLiteral("holiday.flv"));
    check("renamed");
    list.setSettings(0, rowOf(QStringLiteral("a.avi"), 1, 100).settings);
    check("a new format");
    conversion::RowSettings preset = list.at(2).settings;
    preset.choice.presets[1] = 5;
    preset.profile.Video_VideoBitrate = 1600000;
    list.setSettings(2, preset);
    check("a new entry");
    conversion::RowSettings quality = list.at(1).settings;
    quality.rate.mode = conversion::RateMode::Quality;
    quality.rate.quality = 20;
    list.setSettings(1, quality);
    check("a new rate mode");
    list.moveUp(2);
    check("moved");
    list.setFinished(0);
    check("a row's end");
    // The file as it stands before a progress report, to show the report leaves it untouched.
    const QByteArray before = read(path);
    engine::TProgressInfo report;
    report.TaskIndex = 1;
    report.CurrentDuration = 1'000'000;
    report.TotalDuration = 4'000'000;
    list.setProgress(1, report);
    // Waits 100 ms so that a write, if one were made, would have landed before the comparison.
    QTest::qWait(100);
    EXPECT_EQ(read(path), before) << "a progress report alone writes nothing";
    list.remove(1);
    check("removed");
    list.applyToAll(conversion::CatalogueChoice(), QStringLiteral("/nowhere"), true);
    check("one format for all");
    list.clear();
    check("cleared");
    // Appending and then removing the only row must take the file away again.
    list.append(rowOf(QStringLiteral("d.avi"), 1));
    list.remove(0);
    check("the last row removed");
}

// A run that ends without finish() (a crash, a kill) leaves its rows to the next start; an
// orderly end leaves nothing.
TEST(ListRecovery, ACrashLeavesTheRowsAndAnOrderlyEndRemovesThem) {
    QTemporaryDir dir;
    MediaList first;
    first.append(rowOf(QStringLiteral("a.avi"), 1));
    first.append(rowOf(QStringLiteral("b.avi"), 2));
    {
        // Created over a list that already has two rows; the changes below are the ones it must
        // keep.
        ListRecovery recovery(&first, dir.path());
        conversion::RowSettings sized = first.at(0).settings;
        sized.rate.mode = conversion::RateMode::TargetSize;
        sized.rate.targetBytes = 10'000'000;
        first.setSettings(0, sized); // a row's rate mode and its value are kept
        first.setFinished(1);        // the last change, written on the way out
    }
    MediaList second;
    {
        // A new recovery on the same folder offers the rows left by the first.
        ListRecovery recovery(&second, dir.path());
        ASSERT_TRUE(recovery.active());
        EXPECT_TRUE(recovery.leftoverProblem().isEmpty())
            << recovery.leftoverProblem().toStdString();
        ASSERT_EQ(recovery.leftover().size(), 2u);
        EXPECT_EQ(keptRows(recovery.leftover()), keptRows(first.rows()));
        // The rate is also compared as a whole structure, in addition to the text comparison.
        EXPECT_EQ(recovery.leftover()[0].settings.rate, first.at(0).settings.rate);
        EXPECT_TRUE(recovery.leftover()[1].alreadyConverted);

        // a second copy of the program started meanwhile keeps out of it
        MediaList other;
        // A second recovery on the folder while the first is alive is inactive, offers no leftover
        // and must not write for its own list.
        ListRecovery intruder(&other, dir.path());
        EXPECT_FALSE(intruder.active());
        EXPECT_TRUE(intruder.leftover().empty());
        other.append(rowOf(QStringLiteral("x.avi"), 1));
        // Gives the inactive recovery time to write, had it done so, before the orderly end.
        QTest::qWait(50);

        // finish() is the orderly end: the file is removed, so the next start finds nothing.
        recovery.finish();
    }
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath(QString::fromLatin1(kListFileName))));
    MediaList third;
    ListRecovery after(&third, dir.path());
    EXPECT_TRUE(after.leftover().empty());
    EXPECT_TRUE(after.leftoverProblem().isEmpty());
}

TEST(ListRecovery, ABrokenFileIsPassedOverAndReplacedByTheNextChange) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QString::fromLatin1(kListFileName));
    QFile broken(path);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // A file cut off in the middle of a row, as a write interrupted by a crash might leave it.
    broken.write("{\"kind\": \"chenfan-file-list\", \"version\": 1, \"rows\": [{\"inp");
    broken.close();
    MediaList list;
    ListRecovery recovery(&list, dir.path());
    EXPECT_TRUE(recovery.leftover().empty());
    // The problem text names both the file's path and the reason it was passed over.
    EXPECT_TRUE(recovery.leftoverProblem().contains(path))
        << recovery.leftoverProblem().toStdString();
    EXPECT_TRUE(recovery.leftoverProblem().contains(QStringLiteral("not JSON")));
    // The first change after start overwrites the broken file with the current list.
    list.append(rowOf(QStringLiteral("a.avi"), 1));
    const auto rows = settledFile(path, list);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), 1u);
}

// While a restore brings rows back, the file keeps the whole list it holds; what changed
// meanwhile is written when the hold ends.
TEST(ListRecovery, AHeldFileKeepsTheWholeListUntilLetGo) {
    QTemporaryDir dir;
    MediaList list;
    ListRecovery recovery(&list, dir.path());
    for (const char* n : {"a.avi", "b.avi", "c.avi"})
        list.append(rowOf(QString::fromLatin1(n), list.size() + 1));
    // Waits until all three rows are on disk, then keeps those bytes to compare against.
    ASSERT_TRUE(settledFile(recovery.filePath(), list));
    const QByteArray whole = read(recovery.filePath());

    // While held, the file keeps the three-row list even though the list is cleared and refilled.
    recovery.hold(true);
    list.clear();
    list.append(rowOf(QStringLiteral("a.avi"), 1));
    QTest::qWait(100);
    EXPECT_EQ(read(recovery.filePath()), whole);
    // Releasing the hold writes what changed meanwhile, a single row.
    recovery.hold(false);
    const auto rows = settledFile(recovery.filePath(), list);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), 1u);
}

// A list file is text anyone can edit: a row whose output name would put the file outside the
// output folder is left out on its own, the others come back, and the notice names the rows.
TEST(ListFile, RowsWhoseNamesLeaveTheFolderAreRefusedOneByOne) {
    std::vector<MediaRow> rows;
    const char* names[] = {"a.flv", "../../escaped.flv", "sub/b.flv", "c:d.flv",
                           "..",    "..\\up.flv",        "e.flv"};
    for (const char* name : names) {
        // rows.size() is read before each push, so the input names run 0.avi to 6.avi; as the
        // expected refusals show, row n has input /in/(n-1).avi.
        rows.push_back(rowOf(QStringLiteral("%1.avi").arg(rows.size()), 1));
        rows.back().settings.outputName = QString::fromUtf8(name);
    }
    QTemporaryDir dir;
    // Written straight into the recovery folder under the list file's name, as a crashed run would
    // leave it.
    QFile file(QDir(dir.path()).filePath(QString::fromLatin1(kListFileName)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(encodeListFile(rows));
    file.close();

    MediaList list;
    ListRecovery recovery(&list, dir.path());
    // Refusing single rows is not a problem with the file as a whole.
    EXPECT_TRUE(recovery.leftoverProblem().isEmpty()) << recovery.leftoverProblem().toStdString();
    QStringList back;
    for (const MediaRow& r : recovery.leftover())
        back << r.settings.outputName;
    // a name that stays in its folder is left to the writer, which reports its own failure
    EXPECT_EQ(back, (QStringList{"a.flv", "c:d.flv", "e.flv"}));
    QStringList refused;
    for (const RefusedRow& r : recovery.refusedRows())
        refused << QStringLiteral("%1 %2 %3").arg(r.number).arg(r.input, r.outputName);
    // Refused rows are numbered from 1: rows 2, 3, 5 and 6 of the seven.
    EXPECT_EQ(refused, (QStringList{"2 /in/1.avi ../../escaped.flv", "3 /in/2.avi sub/b.flv",
                                    "5 /in/4.avi ..", "6 /in/5.avi ..\\up.flv"}));

    // One missing input plus the four refused rows, with at most 3 entries of each to be listed.
    const ListNotice notice =
        restoreNotice({QStringLiteral("/gone/x.avi")}, recovery.refusedRows(), 3);
    // The short text shows the missing input by file name alone and gives all four refused row
    // numbers.
    EXPECT_EQ(notice.text, QStringLiteral("有 1 个文件已不在原处，没有恢复：x.avi；有 4 行的输出"
                                          "文件名会写到输出目录以外，没有恢复：第2行、第3行、第5"
                                          "行、第6行"));
    EXPECT_TRUE(notice.toolTip.contains(QStringLiteral("第2行：/in/1.avi → ../../escaped.flv")))
        << notice.toolTip.toStdString();
    // With three entries allowed, the tool tip stops listing and ends with the total count of four
    // rows.
    EXPECT_TRUE(notice.toolTip.endsWith(QStringLiteral("……等 4 行")))
        << notice.toolTip.toStdString();
}
