/*
 * Turns a conversion request into a plan and prints it. choiceOf rebuilds the window's catalogue
 * choice from the format code, the preset positions and the rate. makePlan lists the inputs and
 * names each output through that choice. settingsOf and taskOptionsOf expand one planned input
 * when it is handed to the engine, and writePlan prints the plan for --dry-run. makePlan must run
 * first, and settingsOf dereferences plan.settings, which is set only once this shard plans an
 * input without a problem.
 */
#include "ConversionPlan.h"

#include "CatalogueChoice.h"
#include "Formats.h"
#include "InputTree.h"
#include "OutputNaming.h"
#include "PresetChoice.h"
#include "SizeEstimate.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace cli {

using catalogue::PresetKind;

namespace {

// The same choice the window would show: the format, then each chosen entry.
std::optional<conversion::CatalogueChoice> choiceOf(const ConvertRequest& req) {
    // An unknown code gives no positions, so choiceOf gives nullopt and makePlan returns a plan
    // with ready false and no inputs.
    const auto positions = catalogue::positionsOfFormat(req.code);
    conversion::CatalogueChoice choice;
    if (!positions || !choice.chooseCategory(positions->category) ||
        !choice.chooseFormat(positions->format))
        return std::nullopt;
    // The kinds are chosen in fill order, each reading its entry at index(k) of req.presets; any
    // entry the choice refuses fails the whole choice.
    for (PresetKind k : catalogue::kPresetFillOrder)
        if (!choice.choosePreset(k, req.presets[static_cast<std::size_t>(catalogue::index(k))]))
            return std::nullopt;
    choice.chooseRate(req.rate);
    return choice;
}

} // namespace

Plan makePlan(const ConvertRequest& req) {
    Plan plan;
    const auto choice = choiceOf(req);
    if (!choice)
        return plan;
    plan.ready = true;
    plan.keepMetadata = req.keepMetadata;

    ListingOptions listing;
    listing.recursive = req.recursive;
    listing.skippedFolder = req.outputFolder;
    const InputList list = listInputs(req.files, listing);
    plan.listed = list.entries.size();

    conversion::OutputNameRequest naming;
    naming.overwrite = req.overwrite;
    // With --skip-existing, files on disk are ignored when numbering, so a rerun gives every input
    // the name it had before.
    naming.ignoreFilesOnDisk = req.skipExisting;
    // No output is ever an input of the run. The inputs' keys cost a look at each of them, so
    // they are made only when some output name is taken by a file on disk.
    std::optional<QSet<QString>> inputKeys;
    // The lambda captures inputKeys and list by reference and fills the set on its first call,
    // from the entries without a problem only.
    naming.isKeptInput = [&](const QString& candidate) {
        if (!inputKeys) {
            inputKeys.emplace();
            for (const InputEntry& e : list.entries)
                if (e.problem.isEmpty())
                    inputKeys->insert(conversion::samePathKey(list.pathOf(e)));
        }
        return inputKeys->contains(conversion::samePathKey(candidate));
    };

    // Per output folder (one string shared by its files): the names given there so far.
    QHash<QString, QString> outputFolders; // relative folder -> output folder
    QHash<QString, QSet<QString>> taken;
    // Every entry is named, including those of other shards, so numbering matches across shards;
    // only entries of this shard are pushed.
    for (const InputEntry& e : list.entries) {
        const bool mine = inShard(e.relative, req.shardIndex, req.shardCount);
        if (!e.problem.isEmpty()) {
            // A problem entry of this shard is planned with an empty output name and its problem,
            // and takes no name from the folder's set.
            if (mine)
                plan.inputs.push_back({list.pathOf(e), req.outputFolder, {}, e.problem, {}, {}});
            continue;
        }
        const QString relativeFolder = list.relativeFolderOf(e);
        auto folder = outputFolders.find(relativeFolder);
        // For example, output folder /out and relative folder a/b give /out/a/b, with native
        // separators; the empty relative folder maps to /out itself.
        if (folder == outputFolders.end())
            folder = outputFolders.insert(relativeFolder,
                                          relativeFolder.isEmpty()
                                              ? req.outputFolder
                                              : req.outputFolder + QDir::separator() +
                                                    QDir::toNativeSeparators(relativeFolder));
        naming.folder = folder.value();
        naming.inputPath = list.pathOf(e);
        // Moved in and out, so that the set is never shared when a name is added (a copy would
        // be made of it for every input).
        if (!req.overwrite)
            naming.takenFileNames = std::move(taken[naming.folder]);
        auto added = choice->prepareNewFile(naming);
        if (!req.overwrite) {
            naming.takenFileNames.insert(added.settings.outputName);
            taken[naming.folder] = std::move(naming.takenFileNames);
            // The moved-from set is cleared so the next input starts from a defined empty state.
            naming.takenFileNames.clear();
        }
        if (!mine)
            continue;
        PlannedInput planned;
        planned.input = naming.inputPath;
        planned.outputFolder = naming.folder;
        planned.outputName = added.settings.outputName;
        // The name is cleared so the plan's settings hold no single input's name; settingsOf puts
        // each input's back.
        added.settings.outputName.clear();
        // Only the first planned input's settings, with the request's edit, become the plan's;
        // later inputs' settings are dropped.
        if (!plan.settings) {
            added.settings.edit = req.edit;
            plan.settings = std::move(added.settings);
        }
        plan.inputs.push_back(std::move(planned));
    }
    return plan;
}

conversion::RowSettings settingsOf(const Plan& plan, const PlannedInput& input) {
    conversion::RowSettings settings = *plan.settings;
    settings.outputName = input.outputName;
    // An input's own edit, such as the bars --crop auto found, replaces the plan's whole edit.
    if (input.edit)
        settings.edit = *input.edit;
    return settings;
}

conversion::TaskOptions taskOptionsOf(const Plan& plan, const PlannedInput& input) {
    conversion::TaskOptions options =
        conversion::taskOptions(input.input, input.outputFolder, settingsOf(plan, input));
    // Metadata keeping is set after taskOptions, so --no-metadata overrides what the settings
    // give.
    options.output.KeepMetadata = plan.keepMetadata;
    return options;
}

bool writePlan(const Plan& plan, const ConvertRequest& req,
               const std::function<void(const QString&)>& line,
               const ExpectedBytes& expectedBytes) {
    const catalogue::FormatEntry* format = catalogue::findFormat(req.code);
    line(QStringLiteral("格式 %1：%2\n")
             .arg(req.code)
             .arg(format ? QString::fromUtf8(format->title) : QString()));
    bool refused = false;
    int64_t totalBytes = 0;
    int sized = 0, unknown = 0;
    for (const PlannedInput& f : plan.inputs) {
        QString problem = f.problem;
        // An input without a listing problem is checked again here, so a refusal is known before
        // converting.
        if (problem.isEmpty())
            problem = inputProblem(f.input);
        if (!problem.isEmpty()) {
            line(QStringLiteral("%1 → 无法转换：%2\n").arg(f.input, problem));
            refused = true;
        } else if (req.skipExisting && QFileInfo::exists(f.output())) {
            line(QStringLiteral("%1 → %2（已存在，跳过）\n").arg(f.input, f.output()));
        } else if (!expectedBytes) {
            line(QStringLiteral("%1 → %2\n").arg(f.input, f.output()));
        } else if (const auto bytes = expectedBytes(f)) {
            line(QStringLiteral("%1 → %2（%3）\n")
                     .arg(f.input, f.output(), conversion::estimateText(*bytes)));
            totalBytes += *bytes;
            ++sized;
        } else {
            line(QStringLiteral("%1 → %2（大小无法预计）\n").arg(f.input, f.output()));
            ++unknown;
        }
    }
    if (expectedBytes) {
        QString total = QStringLiteral("合计：%1 个文件 %2")
                            .arg(sized)
                            .arg(conversion::estimateText(totalBytes));
        if (unknown > 0)
            total += QStringLiteral("，另有 %1 个文件的大小无法预计").arg(unknown);
        line(total + QLatin1Char('\n'));
    }
    // Only refused inputs make this true; skipped or unsized inputs do not.
    return refused;
}

} // namespace cli
