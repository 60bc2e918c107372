/*
 * Tests how an output path is built from a folder, an input name and an extension, and how a new
 * file's path is chosen. A taken name gets the lowest free "_N" suffix, and overwriting skips that
 * except where the name is the input itself or an input to keep. Typed and stored names are also
 * checked for leaving their folder or being unusable. The fixture gives each test its own
 * temporary folder, and its helpers create files there and spell expected paths natively.
 */
#include "OutputNaming.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace conversion;

namespace {

class OutputNaming : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // The expected paths are in native separators, which is how outputPathForNewFile returns them.
    QString path(const QString& name) const {
        return QDir::toNativeSeparators(dir.path() + QLatin1Char('/') + name);
    }
    // Opening for writing creates an empty file, which closes when the QFile goes out of scope.
    // Only its name matters to the naming.
    void touch(const QString& name) const {
        QFile f(dir.path() + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    OutputNameRequest request(const QString& input, const QString& ext) const {
        OutputNameRequest r;
        r.folder = dir.path();
        r.inputPath = input;
        r.extension = ext;
        return r;
    }

    // A fresh folder for each test, removed with the fixture, so names touched in one test never
    // count as taken in another.
    QTemporaryDir dir;
};

} // namespace

// Only the part after the last dot is replaced. A name that is only a leading dot and a word, like
// .hidden, gets the extension appended, and a trailing dot goes with its empty extension.
TEST(OutputNameParts, ExtensionIsReplacedOrAppended) {
    struct Case {
        const char* name;
        const char* ext;
        const char* result;
    } cases[] = {
        {"clip_1.mp4", ".flac", "clip_1.flac"}, {"clip", ".mp4", "clip.mp4"},
        {"a.b.c", ".flv", "a.b.flv"},           {".hidden", ".mp4", ".hidden.mp4"},
        {"movie.mkv", ".avi", "movie.avi"},     {"clip.", ".ra", "clip.ra"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withExtension(c.name, c.ext), c.result) << c.name;
}

// A separator is added only when the folder lacks one, and the input's folders are dropped whether
// written with / or with backslashes.
TEST(OutputNameParts, FolderSeparatorAndInputName) {
    const QString sep = QDir::separator();
    EXPECT_EQ(rawOutputPath("/out", "/in/v/movie.mkv", ".avi"),
              QDir::toNativeSeparators("/out") + sep + "movie.avi");
    EXPECT_EQ(rawOutputPath("/out/", "/in/clip", ".mp4"),
              QDir::toNativeSeparators("/out/") + "clip.mp4");
    EXPECT_EQ(rawOutputPath("/out", "D:\\v\\clip.avi", ".flv"),
              QDir::toNativeSeparators("/out") + sep + "clip.flv");
}

TEST_F(OutputNaming, FreeNameIsTakenAsItIs) {
    EXPECT_EQ(outputPathForNewFile(request("/in/movie.mkv", ".avi")), path("movie.avi"));
}

// The folder is looked at anew on each call, so a file touched between calls moves the number on.
TEST_F(OutputNaming, ExistingFilesGetNumberedNamesUnlessOverwriting) {
    touch("clip.mp4");
    auto r = request("/in/clip.avi", ".mp4");
    EXPECT_EQ(outputPathForNewFile(r), path("clip_1.mp4"));
    touch("clip_1.mp4");
    EXPECT_EQ(outputPathForNewFile(r), path("clip_2.mp4"));
    touch("clip_3.mp4"); // a gap further on does not matter: the first free number wins
    EXPECT_EQ(outputPathForNewFile(r), path("clip_2.mp4"));

    // Overwriting takes the plain name although it and its numbered forms exist.
    r.overwrite = true;
    EXPECT_EQ(outputPathForNewFile(r), path("clip.mp4"));
}

// Any entry of that name counts as taken, not only a file.
TEST_F(OutputNaming, AFolderOfThatNameIsTakenToo) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("clip.mp4"));
    EXPECT_EQ(outputPathForNewFile(request("/in/clip.avi", ".mp4")), path("clip_1.mp4"));
}

// Names held by other rows count like files on disk when numbering, and overwriting ignores them
// just as it ignores existing files.
TEST_F(OutputNaming, NamesOfOtherRowsCountOnlyWhenRenaming) {
    auto r = request("/in/clip.avi", ".mp4");
    r.takenFileNames = {"clip.mp4", "clip_1.mp4"};
    EXPECT_EQ(outputPathForNewFile(r), path("clip_2.mp4"));
    r.overwrite = true;
    EXPECT_EQ(outputPathForNewFile(r), path("clip.mp4"));
}

// Overwriting the input would destroy it before it is read, so a clash with the input is still
// numbered.
TEST_F(OutputNaming, InputIsNeverItsOwnOutputEvenWhenOverwriting) {
    touch("clip.mp4");
    auto r = request(dir.path() + "/clip.mp4", ".mp4");
    r.overwrite = true;
    EXPECT_EQ(outputPathForNewFile(r), path("clip_1.mp4"));

    // Another spelling of the same file is the same file.
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    // A different spelling of the path must still be seen as the same file, so a plain text
    // comparison would not be enough.
    r.inputPath = dir.path() + "/sub/../clip.mp4";
    EXPECT_EQ(outputPathForNewFile(r), path("clip_1.mp4"));
    // So is a link to it: an input named through a link keeps the file it points to.
    ASSERT_TRUE(QFile::link(dir.path() + "/clip.mp4", dir.path() + "/sub/link.mp4"));
    // The input is now elsewhere, so only the link listed among inputsToKeep leaves clip.mp4
    // unavailable.
    r.inputPath = "/elsewhere/clip.avi";
    r.inputsToKeep = {dir.path() + "/sub/link.mp4"};
    EXPECT_EQ(outputPathForNewFile(r), path("clip_1.mp4"));
}

TEST_F(OutputNaming, OtherInputsOfTheRunAreKeptWhenOverwriting) {
    touch("a.mp4");
    auto r = request("/in/a.avi", ".mp4");
    r.overwrite = true;
    r.inputsToKeep = {dir.path() + "/a.mp4"};
    EXPECT_EQ(outputPathForNewFile(r), path("a_1.mp4"));
}

// Every way a typed name could leave the output folder or fail only when the file is written is
// refused with a reason; names that are merely unusual pass.
TEST(OutputNameCheck, RefusesNamesThatAreNotPlainFileNames) {
    // Separators are reported before other characters, as "a/b:c*?" shows. Reserved device names
    // are refused in any case and with an extension, but not when longer (CONSOLE, com10). The
    // limit is 240 UTF-8 bytes with the extension: 78 three-byte characters plus ".mp4" is 238 and
    // passes, while 79 is 241 and fails.
    const struct {
        QString typed;
        const char* why; // a word the reason holds
    } refused[] = {
        {QString(), "不能为空"},
        {QStringLiteral("   "), "不能为空"},
        {QStringLiteral("../../escaped"), "“/”"},
        {QStringLiteral(".."), "“..”"},
        {QStringLiteral("."), "“.”"},
        {QStringLiteral("sub/name"), "“/”"},
        {QStringLiteral("/etc/passwd"), "“/”"},
        {QStringLiteral("..\\up"), "“/”"},
        {QStringLiteral("a/b:c*?"), "“/”"},
        {QStringLiteral("c:drive"), "下列字符"},
        {QStringLiteral("what?"), "下列字符"},
        {QStringLiteral("star*"), "下列字符"},
        {QStringLiteral("say \"hi\""), "下列字符"},
        {QStringLiteral("a<b>c"), "下列字符"},
        {QStringLiteral("pipe|d"), "下列字符"},
        {QStringLiteral("tab\there"), "控制字符"},
        {QStringLiteral("nul") + QChar(0) + QStringLiteral("x"), "控制字符"},
        {QStringLiteral("CON"), "保留"},
        {QStringLiteral("nul"), "保留"},
        {QStringLiteral("com1"), "保留"},
        {QStringLiteral("LPT9.part"), "保留"},
        {QString(79, QChar(0x4e2d)), "太长"}, // 237 bytes and the extension
        {QString(237, u'a'), "太长"},
    };
    for (const auto& c : refused) {
        const auto why = outputNameProblem(c.typed, QStringLiteral(".mp4"));
        ASSERT_TRUE(why.has_value()) << c.typed.toStdString();
        EXPECT_TRUE(why->contains(QString::fromUtf8(c.why)))
            << c.typed.toStdString() << ": " << why->toStdString();
    }
    // Only "." and ".." themselves are refused; other runs of dots pass.
    for (const QString& typed :
         {QStringLiteral("holiday"), QStringLiteral("假期 2024"), QStringLiteral("..hidden"),
          QStringLiteral("a..b"), QStringLiteral("...."), QStringLiteral("CONSOLE"),
          QStringLiteral("com10"), QString(78, QChar(0x4e2d)), QString(236, u'a')})
        EXPECT_FALSE(outputNameProblem(typed, QStringLiteral(".mp4")))
            << typed.toStdString() << ": " << outputNameProblem(typed, ".mp4")->toStdString();
}

// A name is outside its folder if it is empty, "." or "..", or holds either kind of separator.
TEST(OutputNameCheck, StoredNamesMayNotLeaveTheirFolder) {
    for (const QString& name :
         {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../x.mp4"),
          QStringLiteral("/tmp/x.mp4"), QStringLiteral("a\\b.mp4")})
        EXPECT_TRUE(leavesFolder(name)) << name.toStdString();
    // a name the editor would refuse but that stays in its folder is left to the writer
    for (const QString& name : {QStringLiteral("a.mp4"), QStringLiteral("a:b.mp4"),
                                QStringLiteral("...mp4"), QStringLiteral("假期.flv")})
        EXPECT_FALSE(leavesFolder(name)) << name.toStdString();
}
