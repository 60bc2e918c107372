// `cmake --install` into a temporary prefix, as a packager or `cpack` does, then the installed
// tree as the desktop sees it and the installed programs as a user runs them. Needs no root:
// nothing is written outside the temporary folders.
#include "QtPrinters.h"
#include "TestMedia.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

const QString kId = QStringLiteral(CHENFAN_APP_ID);

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program to completion and collects its exit code and its output decoded as UTF-8. It
// allows ten seconds to start and timeoutMs (two minutes by default) to finish. If either wait
// fails, the process is killed and reaped, and the default record is returned: exit code -1 with
// empty output. Tests can therefore tell a hang from a real exit.
ProgramRun run(const QString& program, const QStringList& args,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
               int timeoutMs = 120000) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted(10000) || !p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    // A crash counts as exit code -1, so it never passes for the zero that a successful run
    // returns.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Gives an empty array when the file can't be opened; otherwise the SHA-256 of the whole contents.
QByteArray sha256(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The keys of a desktop entry's main group.
QHash<QString, QString> desktopEntryKeys(const QString& path) {
    // Lines in the main group are split at their first '=' only, so a value may itself contain
    // '='. If a key repeats, insert makes the last occurrence win. Keys of any other group are
    // ignored.
    QHash<QString, QString> keys;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return keys;
    bool inMain = false;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        // Every header line switches groups. A later group such as a desktop action therefore
        // turns key collection off again.
        if (line.startsWith(u'['))
            inMain = line == QLatin1String("[Desktop Entry]");
        else if (inMain && line.contains(u'='))
            keys.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    }
    return keys;
}

// One installation is shared by every test of the suite. Tests that add files to the prefix must
// remove them, because another test compares the whole tree.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        prefixDir_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(prefixDir_->isValid());
        // Installs the build tree into the temporary prefix once, before the first test of the
        // suite.
        const ProgramRun install =
            run(QStringLiteral(CHENFAN_CMAKE),
                {"--install", CHENFAN_BUILD_DIR, "--prefix", prefixDir_->path()});
        // Kept before the assertion because an ASSERT in SetUpTestSuite only leaves this function.
        // SetUp reads the saved code to fail every test after a failed install.
        installExit_ = install.exitCode;
        ASSERT_EQ(install.exitCode, 0) << install.err.toStdString();
    }
    // Deletes the temporary prefix and everything installed into it after the last test.
    static void TearDownTestSuite() { prefixDir_.reset(); }
    // Stays -1 if the temporary folder was invalid, since then the install never ran.
    void SetUp() override { ASSERT_EQ(installExit_, 0); }

    // With no argument this is the prefix root itself; otherwise a path inside it.
    static QString prefix(const QString& path = {}) {
        return path.isEmpty() ? prefixDir_->path() : prefixDir_->filePath(path);
    }

    // A user of this machine with an empty home and configuration folder.
    struct User {
        QTemporaryDir dir;
        // Members are initialised in declaration order, so dir must stay declared before home and
        // config, which take their paths from it.
        QString home = dir.filePath(QStringLiteral("home"));
        QString config = dir.filePath(QStringLiteral("config"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        User() {
            // Only home is created; the configuration folder is left missing so the programs must
            // make it themselves.
            QDir().mkpath(home);
            env.insert(QStringLiteral("HOME"), home);
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
            // The offscreen platform lets the window start without a display.
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
    };

private:
    static inline std::unique_ptr<QTemporaryDir> prefixDir_;
    static inline int installExit_ = -1;
};

TEST_F(Installed, TreeHoldsExactlyTheProgramsAndTheirDesktopFiles) {
    std::set<QString> files;
    // Hidden and system files are included, so a stray dotfile in the prefix also fails the
    // comparison.
    QDirIterator it(prefix(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.insert(QDir(prefix()).relativeFilePath(it.next()));
    const std::set<QString> expected{
        "bin/chenfan",
        "bin/chenfan-cli",
        "share/chenfan/sounds/ring001.wav",
        "share/applications/" + kId + ".desktop",
        "share/metainfo/" + kId + ".metainfo.xml",
        "share/icons/hicolor/48x48/apps/" + kId + ".png",
        "share/icons/hicolor/128x128/apps/" + kId + ".png",
        "share/icons/hicolor/256x256/apps/" + kId + ".png",
        "share/icons/hicolor/scalable/apps/" + kId + ".svg",
        "share/man/man1/chenfan-cli.1.gz",
        "share/bash-completion/completions/chenfan-cli",
    };
    // Set equality fails on any extra file as well as any missing one.
    EXPECT_EQ(files, expected);

    for (const char* program : {"bin/chenfan", "bin/chenfan-cli"})
        EXPECT_TRUE(QFileInfo(prefix(program)).isExecutable()) << program;
    // The installed sound must be byte-identical to the one in the build folder.
    EXPECT_EQ(sha256(prefix("share/chenfan/sounds/ring001.wav")),
              sha256(QStringLiteral(CHENFAN_BUILD_DIR "/sounds/ring001.wav")));
}

TEST_F(Installed, IconIsTheLogoAtEachSizeAndAsScalableDrawing) {
    const QString icons = prefix("share/icons/hicolor");
    QSvgRenderer svg(QStringLiteral("%1/scalable/apps/%2.svg").arg(icons, kId));
    ASSERT_TRUE(svg.isValid());
    for (int side : {48, 128, 256}) {
        // Each arg fills the lowest remaining marker, and both %2 markers take the side. For 48
        // this gives ".../48x48/apps/<id>.png".
        const QImage png(QStringLiteral("%1/%2x%2/apps/%3.png").arg(icons).arg(side).arg(kId));
        ASSERT_EQ(png.size(), QSize(side, side));
        ASSERT_TRUE(png.hasAlphaChannel());
        // A tile on a transparent ground: clear corners, a solid middle.
        EXPECT_EQ(qAlpha(png.pixel(0, 0)), 0);
        // Opposite corners must be fully transparent and the centre fully opaque.
        EXPECT_EQ(qAlpha(png.pixel(side - 1, side - 1)), 0);
        EXPECT_EQ(qAlpha(png.pixel(side / 2, side / 2)), 255);

        // The SVG is the same drawing: drawn at this size it matches the PNG closely.
        QImage drawn(side, side, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined data, so it is cleared before the SVG is drawn over it.
        drawn.fill(Qt::transparent);
        {
            // The painter is scoped so that it ends before the image is read.
            QPainter p(&drawn);
            svg.render(&p);
        }
        // Both images are converted to the same unpremultiplied format, so their channel values
        // compare alike.
        const QImage a = png.convertToFormat(QImage::Format_ARGB32);
        const QImage b = drawn.convertToFormat(QImage::Format_ARGB32);
        int differing = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const QRgb pa = a.pixel(x, y);
                const QRgb pb = b.pixel(x, y);
                // A pixel counts as differing when any one channel is more than 40 apart.
                if (std::abs(qAlpha(pa) - qAlpha(pb)) > 40 || std::abs(qRed(pa) - qRed(pb)) > 40 ||
                    std::abs(qGreen(pa) - qGreen(pb)) > 40 || std::abs(qBlue(pa) - qBlue(pb)) > 40)
                    ++differing;
            }
        // Fewer than 2% of pixels may differ: for 48 px that is 2304 / 50 = 46 pixels.
        EXPECT_LT(differing, side * side / 50) << side << " px";
    }
}

TEST_F(Installed, DesktopEntryStartsTheWindowForTheMediaTheOpenDialogsTake) {
    const QString path = prefix("share/applications/" + kId + ".desktop");
    const auto keys = desktopEntryKeys(path);
    EXPECT_EQ(keys.value("Type"), "Application");
    EXPECT_EQ(keys.value("Name"), "晨帆FLV视频转换器");
    EXPECT_EQ(keys.value("Name[en]"), "Chenfan FLV Video Converter");
    EXPECT_FALSE(keys.value("Comment").isEmpty());
    EXPECT_FALSE(keys.value("Comment[en]").isEmpty());
    // %F lets the desktop hand over several files at once.
    EXPECT_EQ(keys.value("Exec"), "chenfan %F");
    EXPECT_EQ(keys.value("Icon"), kId);
    EXPECT_EQ(keys.value("Categories"), "AudioVideo;Video;AudioVideoEditing;");

    const QStringList types = keys.value("MimeType").split(u';', Qt::SkipEmptyParts);
    for (const char* wanted :
         {"video/mp4", "video/x-flv", "video/x-msvideo", "video/x-matroska", "video/mpeg",
          "video/quicktime", "video/3gpp", "video/x-ms-wmv", "application/vnd.rn-realmedia",
          "audio/mpeg", "audio/flac", "audio/x-ms-wma", "audio/aac", "audio/ac3"})
        EXPECT_TRUE(types.contains(QString::fromLatin1(wanted))) << wanted;
    // Each listed type must start with video/, audio/ or application/.
    for (const QString& t : types) // no pictures, no text: "Open with" for media only
        EXPECT_TRUE(t.startsWith("video/") || t.startsWith("audio/") ||
                    t.startsWith("application/"))
            << t.toStdString();
    EXPECT_FALSE(types.contains("image/gif"));

    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    // Without the validator, the test passes after its own key checks.
    if (validator.isEmpty()) {
        std::printf("desktop-file-validate is not installed: the entry was not validated\n");
        return;
    }
    const ProgramRun check = run(validator, {path});
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
    // The validator's hints go to standard output, so any text there fails even when the exit code
    // is 0.
    EXPECT_TRUE(check.out.trimmed().isEmpty()) << check.out.toStdString(); // not even a hint
}

TEST_F(Installed, MetainfoNamesTheEntryAndThisVersionAndValidates) {
    const QString path = prefix("share/metainfo/" + kId + ".metainfo.xml");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    QString id;
    QString launchable;
    QString release;
    QStringList descriptionLanguages;
    // Elements are matched by local name anywhere in the document. If id or release repeats, the
    // last one read is the one compared.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("id"))
            id = xml.readElementText();
        else if (xml.name() == QLatin1String("launchable"))
            launchable = xml.readElementText();
        else if (xml.name() == QLatin1String("release"))
            release = xml.attributes().value("version").toString();
        else if (xml.name() == QLatin1String("p"))
            descriptionLanguages << xml.attributes().value("xml:lang").toString();
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(id, kId);
    EXPECT_EQ(launchable, kId + ".desktop");
    EXPECT_EQ(release, QStringLiteral(CHENFAN_VERSION));
    EXPECT_TRUE(descriptionLanguages.contains("")); // Chinese, untranslated
    EXPECT_TRUE(descriptionLanguages.contains("en"));

    const QString validator = QStandardPaths::findExecutable("appstreamcli");
    if (validator.isEmpty()) {
        std::printf("appstreamcli is not installed: the metainfo was not validated\n");
        return;
    }
    // --no-net keeps validation offline.
    const ProgramRun check = run(validator, {"validate", "--no-net", path});
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
}

TEST_F(Installed, CommandLineProgramTellsItsVersionAndConverts) {
    User user;
    // The user's environment keeps the run away from the real home and configuration.
    const ProgramRun version = run(prefix("bin/chenfan-cli"), {"--version"}, user.env);
    EXPECT_EQ(version.exitCode, 0);
    // The whole of standard output must be exactly the name, the version and one newline.
    EXPECT_EQ(version.out, QStringLiteral("chenfan-cli " CHENFAN_VERSION "\n"));

    const QString clip = user.dir.filePath("clip.avi");
    ASSERT_TRUE(testmedia::makeAvClip(clip, 1.0, 160, 120));
    const QString out = user.dir.filePath("out");
    ASSERT_TRUE(QDir().mkpath(out));
    const ProgramRun convert =
        run(prefix("bin/chenfan-cli"), {"-f", "1100", "-o", out, clip}, user.env);
    ASSERT_EQ(convert.exitCode, 0) << convert.err.toStdString();
    const QString flv = out + "/clip.flv";
    // The program prints the written path in native separators.
    EXPECT_EQ(convert.out.trimmed(), QDir::toNativeSeparators(flv));
    EXPECT_EQ(testmedia::probe(flv, "format=format_name"), "flv");
    // Stream types come back one per line and are sorted, so the order of the streams doesn't
    // matter.
    QStringList streams = testmedia::probe(flv, "stream=codec_type").split(u'\n');
    streams.sort();
    EXPECT_EQ(streams, (QStringList{"audio", "video"}));
}

// Every flag the installed program's --help names.
QStringList flagsOfHelp(const QString& help) {
    // The lookbehind rejects a dash that follows a word character or another dash. A hyphen inside
    // a word is therefore not taken as a flag, and "--x" is matched once, not also as "-x".
    // Letters and dashes are taken greedily, so "--frame-size=WxH" yields "--frame-size", while
    // "-f 1100" yields "-f".
    static const QRegularExpression flag(QStringLiteral("(?<![\\w-])--?[a-z][-a-z]*"));
    QStringList flags;
    for (auto it = flag.globalMatch(help); it.hasNext();) {
        const QString f = it.next().captured();
        // Flags are kept in order of first appearance without duplicates, and "-cli" is excluded.
        if (!flags.contains(f) && f != QLatin1String("-cli"))
            flags << f;
    }
    return flags;
}

TEST_F(Installed, ManualPageAndCompletionSayWhatTheProgramsHelpSays) {
    User user;
    const QString cli = prefix("bin/chenfan-cli");
    const ProgramRun help = run(cli, {"--help"}, user.env);
    ASSERT_EQ(help.exitCode, 0);
    const QStringList flags = flagsOfHelp(help.out);
    for (const char* f : {"-f", "-o", "--skip-existing", "--shard", "--progress", "--dry-run", "-r",
                          "--frame-size", "--version"})
        ASSERT_TRUE(flags.contains(QString::fromLatin1(f))) << f;

    // The page: roff made from that help, readable by man, every flag and exit status in it.
    const QString page = prefix("share/man/man1/chenfan-cli.1.gz");
    // The page is decompressed to its roff source.
    const QString roff = run("gzip", {"-dc", page}).out;
    EXPECT_TRUE(roff.contains(".TH CHENFAN\\-CLI 1 ")) << roff.left(200).toStdString();
    QString text = roff;
    // replace works in place, so this drops roff's "\:" break points and unescapes "\-". Flags can
    // then be searched as plain text.
    text.replace("\\:", "").replace("\\-", "-");
    for (const QString& f : flags)
        EXPECT_TRUE(QRegularExpression("(?<![\\w-])" + QRegularExpression::escape(f) + "(?![\\w-])")
                        .match(text)
                        .hasMatch())
            << f.toStdString();
    // Each exit status must appear as a bold line of its own.
    for (const char* status : {".B 0\n", ".B 1\n", ".B 2\n", ".B 130\n"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(status))) << status;
    // Lint runs only when both groff and preconv are present. Otherwise the test notes the skip
    // and goes on.
    if (!QStandardPaths::findExecutable("groff").isEmpty() &&
        !QStandardPaths::findExecutable("preconv").isEmpty()) {
        // No roff mistakes: every warning on, the page read as man(1) reads it.
        const ProgramRun lint =
            run("sh", {"-c", "gzip -dc \"$1\" | preconv | groff -man -Tutf8 -ww -z", "sh", page});
        // The page path is passed as $1 after "sh" fills $0, so it never has to be quoted inside
        // the script.
        EXPECT_EQ(lint.exitCode, 0);
        EXPECT_EQ(lint.err, "");
    } else {
        std::printf("groff is not installed: the manual page was not rendered\n");
    }

    // The completion: every flag, and the format codes of the installed program.
    const QString completion = prefix("share/bash-completion/completions/chenfan-cli");
    auto complete = [&](const QStringList& words) {
        // Bash receives the completion file as $1 and shifts it away. The program path and the
        // words become COMP_WORDS, with the last word as the current one. For {"-f", ""} that is
        // COMP_WORDS=(cli -f "") and COMP_CWORD=2. Each reply is printed on its own line.
        const QString script = QStringLiteral(
            "source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
            "_chenfan_cli; printf '%s\\n' \"${COMPREPLY[@]}\"");
        QStringList args{"-c", script, "bash", completion, cli};
        // Empty lines are dropped, so no replies gives an empty list.
        return run("bash", args + words, user.env).out.split(u'\n', Qt::SkipEmptyParts);
    };
    // Completing "-" must offer exactly the flags the help names, compared after sorting both
    // lists.
    QStringList offered = complete({"-"});
    offered.sort();
    QStringList sortedFlags = flags;
    sortedFlags.sort();
    EXPECT_EQ(offered, sortedFlags);
    EXPECT_EQ(complete({"--sk"}), QStringList{"--skip-existing"});
    // Codes are the first tab-separated field of each --list-formats line, in listing order. The
    // completion must offer them in that same order.
    QStringList codes;
    for (const QString& line :
         run(cli, {"--list-formats"}, user.env).out.split(u'\n', Qt::SkipEmptyParts))
        codes << line.section(u'\t', 0, 0);
    EXPECT_EQ(complete({"-f", ""}), codes);
    // The space in the offered bitrate comes back escaped for the shell.
    EXPECT_TRUE(complete({"-f", "1100", "--video-bitrate", "12"}).contains("1200\\ kbps"));
    EXPECT_EQ(complete({"--progress", ""}), QStringList{"json"});
}

TEST_F(Installed, SettingsGoToTheUsersFolderAndTheSoundComesFromTheDataFolder) {
    // The probe runs the programs' own rule from their folder.
    const QString probe = prefix("bin/settings_place_probe");
    // The probe is copied into the installed bin folder so it finds its files as the installed
    // programs do.
    ASSERT_TRUE(QFile::copy(QStringLiteral(CHENFAN_PLACE_PROBE), probe));
    // The guard removes the probe when the test ends, so the shared tree stays exactly as
    // installed.
    const auto removeProbe = qScopeGuard([&] { QFile::remove(probe); });
    const QString installedSound = prefix("share/chenfan/sounds/ring001.wav");

    User user;
    ProgramRun where = run(probe, {}, user.env);
    ASSERT_EQ(where.exitCode, 0);
    // The first output line is the settings file, the second the sound file.
    EXPECT_EQ(where.out.split(u'\n').value(0), user.config + "/chenfan/option.ini");
    // The probe must have created the configuration folder itself.
    EXPECT_TRUE(QFileInfo(user.config + "/chenfan").isDir());
    EXPECT_EQ(where.out.split(u'\n').value(1), installedSound);

    // Without XDG_CONFIG_HOME: ~/.config/chenfan.
    user.env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    where = run(probe, {}, user.env);
    EXPECT_EQ(where.out.split(u'\n').value(0), user.home + "/.config/chenfan/option.ini");

    // A sound beside the program comes first.
    ASSERT_TRUE(QDir().mkpath(prefix("bin/sounds")));
    // A copy of the sound beside the program must take precedence over the data folder.
    ASSERT_TRUE(QFile::copy(installedSound, prefix("bin/sounds/ring001.wav")));
    // Removes the added sounds folder at the end for the same reason as the probe.
    const auto removeSound = qScopeGuard([&] { QDir(prefix("bin/sounds")).removeRecursively(); });
    where = run(probe, {}, user.env);
    EXPECT_EQ(where.out.split(u'\n').value(1), prefix("bin/sounds/ring001.wav"));
}

TEST_F(Installed, WindowKeepsItsSettingsInTheUsersConfigurationFolder) {
    User user;
    const QString ini = user.config + "/chenfan/option.ini";
    QProcess window;
    window.setProcessEnvironment(user.env);
    window.start(prefix("bin/chenfan"), {});
    ASSERT_TRUE(window.waitForStarted(10000));
    // Start-up writes the output folder, the skin and then the Options dialog's five keys.
    QElapsedTimer waited;
    waited.start();
    auto written = [&] {
        QFile f(ini);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("Show_Preview=");
    };
    // Polls every 100 ms until the settings file holds its last key, the window exits, or 60 s
    // pass. waitForFinished doubles as the sleep and returns early on exit.
    while (!written() && window.state() == QProcess::Running && waited.elapsed() < 60000)
        window.waitForFinished(100);
    // The state is read before terminate, so the assertion tells whether the window had quit on
    // its own.
    const bool stillRunning = window.state() == QProcess::Running;
    window.terminate();
    // If the window ignores terminate within ten seconds, it is killed and reaped.
    if (!window.waitForFinished(10000)) {
        window.kill();
        window.waitForFinished();
    }
    ASSERT_TRUE(stillRunning) << window.readAllStandardError().toStdString();
    ASSERT_TRUE(written()) << window.readAllStandardError().toStdString();

    // Nothing may be written beside the installed program.
    EXPECT_FALSE(QFileInfo::exists(prefix("bin/option.ini")));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The default output folder lies in the user's home and was made there.
    const QString output = QDir::toNativeSeparators(user.home + "/晨帆视频软件/输出");
    // The stored output folder lies under the temporary home, in native separators.
    EXPECT_TRUE(text.contains("OutPath=" + output)) << text.toStdString();
    EXPECT_TRUE(QFileInfo(output).isDir());
}

// Needs no installed prefix. It packs the build tree separately, with a five-minute limit, and is
// skipped when the dpkg tools are missing.
TEST(DebianPackage, CarriesTheInstalledTreeAndDependsOnWhatTheProgramsLink) {
    for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    QTemporaryDir out;
    const ProgramRun pack =
        run(QStringLiteral(CHENFAN_CPACK),
            {"-G", "DEB", "-B", out.path(), "--config", CHENFAN_BUILD_DIR "/CPackConfig.cmake"},
            QProcessEnvironment::systemEnvironment(), 300000);
    ASSERT_EQ(pack.exitCode, 0) << pack.out.toStdString() << pack.err.toStdString();
    const QStringList debs = QDir(out.path()).entryList({"chenfan_*.deb"}, QDir::Files);
    ASSERT_EQ(debs.size(), 1) << debs.join(' ').toStdString();
    // The file name must begin with package, version and package revision 1, followed by the
    // architecture.
    EXPECT_TRUE(debs.first().startsWith("chenfan_" CHENFAN_VERSION "-1_"))
        << debs.first().toStdString();
    const QString deb = out.filePath(debs.first());

    // Only the Depends field is read, and each wanted package is checked as a substring, so
    // version constraints don't affect the check.
    const QString depends = run("dpkg-deb", {"-f", deb, "Depends"}).out.trimmed();
    for (const char* wanted :
         {"libavcodec-extra", "fonts-wqy-microhei", "qt6-translations-l10n", "libqt6widgets6",
          "libqt6multimedia6", "libavformat59", "libswscale6"})
        EXPECT_TRUE(depends.contains(QString::fromLatin1(wanted))) << depends.toStdString();
    EXPECT_EQ(run("dpkg-deb", {"-f", deb, "Package"}).out.trimmed(), "chenfan");

    QStringList contents;
    // In the listing, regular files start with '-' (directories start with 'd'), and the path is
    // the last space-separated field.
    for (const QString& line : run("dpkg-deb", {"-c", deb}).out.split(u'\n'))
        if (line.startsWith(u'-'))
            contents << line.section(u' ', -1);
    contents.sort();
    // Under ./usr, the package must hold the same files as the install tree and nothing more.
    EXPECT_EQ(contents, (QStringList{
                            "./usr/bin/chenfan",
                            "./usr/bin/chenfan-cli",
                            "./usr/share/applications/" + kId + ".desktop",
                            "./usr/share/bash-completion/completions/chenfan-cli",
                            "./usr/share/chenfan/sounds/ring001.wav",
                            "./usr/share/icons/hicolor/128x128/apps/" + kId + ".png",
                            "./usr/share/icons/hicolor/256x256/apps/" + kId + ".png",
                            "./usr/share/icons/hicolor/48x48/apps/" + kId + ".png",
                            "./usr/share/icons/hicolor/scalable/apps/" + kId + ".svg",
                            "./usr/share/man/man1/chenfan-cli.1.gz",
                            "./usr/share/metainfo/" + kId + ".metainfo.xml",
                        }));
}

} // namespace
