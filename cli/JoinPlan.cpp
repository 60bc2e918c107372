// Spans and joins of a command line: the planned inputs folded into joined outputs.

#include "ConversionPlan.h"
#include "JoinParts.h"

#include <QDir>
#include <QFileInfo>

namespace cli {
namespace {

// The parts of one planned input: its spans in order, or the input as it is (its own trim).
QList<engine::TJoinPart> partsOf(const ConvertRequest& req, const Plan& plan,
                                 const PlannedInput& input) {
    const conversion::TaskOptions task = taskOptionsOf(plan, input);
    QList<engine::TJoinPart> parts;
    if (req.spans.empty()) {
        parts << conversion::joinPartOf(task);
        return parts;
    }
    int number = 0;
    for (const ConvertRequest::Span& span : req.spans) {
        engine::TJoinPart part = conversion::spanPartOf(task, span.startUs, span.endUs, ++number);
        // Spans of several files: each chapter says whose span it is.
        if (!req.joinFile.isEmpty())
            part.Title = QStringLiteral("%1 %2").arg(QFileInfo(input.input).fileName(), part.Title);
        parts << part;
    }
    return parts;
}

} // namespace

void applyJoin(const ConvertRequest& req, Plan& plan) {
    if (req.joinFile.isEmpty()) {
        if (req.spans.empty())
            return;
        for (PlannedInput& input : plan.inputs) {
            if (input.problem.isEmpty())
                input.joinParts = partsOf(req, plan, input);
        }
        return;
    }
    PlannedInput joined;
    for (const PlannedInput& input : plan.inputs) {
        if (!input.problem.isEmpty()) {
            // The join cannot be made without it; it fails as the one output.
            joined.problem = QStringLiteral("%1：%2").arg(input.input, input.problem);
            break;
        }
        if (joined.input.isEmpty()) {
            joined.input = input.input;
            joined.edit = input.edit;
        }
        joined.joinParts << partsOf(req, plan, input);
    }
    const QFileInfo target(req.joinFile);
    joined.outputFolder = QDir::toNativeSeparators(target.absolutePath());
    joined.outputName = target.fileName();
    if (!joined.problem.isEmpty()) {
        joined.joinParts.clear();
        joined.outputName.clear();
    }
    plan.inputs.clear();
    plan.inputs.push_back(std::move(joined));
    plan.listed = 1;
}

} // namespace cli
