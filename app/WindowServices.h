#pragma once
// What the main window asks of the desktop: dialogs, message boxes, the shell, and the probe of
// added files. Tests put recording fakes here, so no real modal dialog ever blocks them and
// nothing opens or plays.

#include "FileProber.h"
#include "QualitySampler.h"

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class DesktopNotifier;
class PowerControl;
class SoundPlayer;
} // namespace platform

class QFileDialog;
class QWidget;

struct WindowServices {
    // One existing file, or empty when cancelled. The dialog offers `filters` (Qt's name
    // filters, the first one chosen).
    std::function<QString(QWidget* parent, const QString& title, const QStringList& filters)>
        openFileName;
    // Several existing files in the dialog's order, or empty when cancelled.
    std::function<QStringList(QWidget* parent, const QString& title, const QStringList& filters)>
        openFileNames;
    // A subtitle file (.srt, .ass, .ssa, .vtt) for a row's editor, or empty when cancelled.
    // `start` is the folder the chooser opens in.
    std::function<QString(QWidget* parent, const QString& title, const QString& start)>
        openSubtitleFile;
    // A folder, or empty when cancelled. `start` is where the chooser opens.
    std::function<QString(QWidget* parent, const QString& title, const QString& start)>
        existingDirectory;
    // A message box with one OK button.
    std::function<void(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                       const QString& text)>
        message;
    // A question with the buttons 是 and 否: true for 是.
    std::function<bool(QWidget* parent, const QString& caption, const QString& text)> question;
    // The shell's "open" of a folder, file or web address; failures are silent.
    std::function<void(const QUrl& url)> openUrl;

    // Errors that would otherwise be lost (a settings file or snapshot that cannot be written).
    std::function<void(QWidget* parent, const QString& text)> errorReport;
    // The skin chooser: the chosen index, or nothing when cancelled.
    std::function<std::optional<int>(QWidget* parent, int activeIndex)> skinChooser;
    // Runs a modal dialog (the Options dialog, the About box).
    std::function<void(QWidget* dialog)> execDialog;
    // Probes an added file (and the preview's file before it opens); runs on worker threads,
    // several at once. Empty: the engine's probe.
    medialist::ProbeFunction probeFile;
    // Measures the picture's rate of a row in the quality mode (a sample encode) for its
    // estimate; runs on a worker thread. Empty: the engine's.
    medialist::QualitySampler::SampleFunction sampleQuality;
    std::shared_ptr<platform::PowerControl> power;
    std::shared_ptr<platform::SoundPlayer> sound;
    // Says on the desktop how a run ended while the window was not in front.
    std::shared_ptr<platform::DesktopNotifier> notifier;

    // Real dialogs and the desktop shell.
    static WindowServices desktop();
};

// The open dialog of "添加一个文件" (`multiple` false) and "添加多个文件": Qt's own dialog, so
// that its filter list shows each description exactly as written while the dialog reads the
// patterns blank by blank; the first of `filters` (medialist::openDialogNameFilters()) is chosen.
std::unique_ptr<QFileDialog> makeOpenDialog(QWidget* parent, const QString& title, bool multiple,
                                            const QStringList& filters);
