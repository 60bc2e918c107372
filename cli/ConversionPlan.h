#pragma once
// What a conversion request gives: every input of the command line (the folders named give
// their files), each with its output path, in a stable order; with --shard K/N only the inputs
// of shard K. Made from the folders' listings alone: no input is opened here, so a plan of a
// hundred thousand files is made in seconds, and each file's own settings are made only when
// it is handed to the engine.

#include "CliArguments.h"
#include "RowSettings.h"
#include "TaskOptions.h"

#include <QDir>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace cli {

struct PlannedInput {
    QString input;        // absolute path, native separators
    QString outputFolder; // absolute, native separators, no trailing separator
    QString outputName;   // the output file without its folder; empty when `problem` is set
    // Why the input fails without converting (found while listing: an unreadable folder, a
    // pipe, a broken link); empty for an input that is handed to the engine.
    QString problem;
    // This input's own shape where it differs from the plan's (--crop auto found its bars).
    std::optional<conversion::EditSettings> edit;
    // A joined output (--join, --span): these parts convert into it, `input` being the first
    // part's file; empty: the input as it is.
    QList<engine::TJoinPart> joinParts;

    QString output() const { return outputFolder + QDir::separator() + outputName; }
};

struct Plan {
    bool ready = false; // false when the request's format gives no settings (nothing planned)
    // What every input converts with, as CatalogueChoice::prepareNewFile makes a row's
    // settings for the request's choice; its output name is each input's own.
    std::optional<conversion::RowSettings> settings;
    std::vector<PlannedInput> inputs; // this shard's, in plan order
    std::size_t listed = 0;           // inputs of every shard
    bool keepMetadata = true;         // false: --no-metadata
};

// Outputs keep each input's sub-folders (relative to the folder named) below the request's
// output folder. They are numbered as the window numbers a row's output: against the outputs
// planned before them in the same folder, against the files on disk (not with --skip-existing,
// whose names must be the same in every run, nor with --overwrite), and never onto an input of
// the run. Names are given over the whole list before it is cut into shards, so every shard
// gives an input the same name.
Plan makePlan(const ConvertRequest& request);

// What the window's row for one planned input would hold: the plan's settings with the input's
// output name and shape.
conversion::RowSettings settingsOf(const Plan& plan, const PlannedInput& input);

// The engine's records for one planned input: conversion::taskOptions of its settings.
conversion::TaskOptions taskOptionsOf(const Plan& plan, const PlannedInput& input);

// The plan as --dry-run prints it, line by line into `line` (each with its line end): the
// format, then one line per input "input → output", an input passed over or refused saying so.
// With `expectedBytes` (may be empty) each input that converts gains the size its file should
// come to, as the window's list shows it ("≈12.3MB"; nothing when it cannot be told), and a
// last line gives the total. True when some input cannot convert (as far as can be known
// without converting it).
using ExpectedBytes = std::function<std::optional<int64_t>(const PlannedInput&)>;
// Spans and joins into a plan whose inputs have been checked: with --join one planned input
// that holds every input's parts (spans) in order and writes the --join file; with --span alone
// each input holds its spans. Nothing for a request without them.
void applyJoin(const ConvertRequest& request, Plan& plan);

bool writePlan(const Plan& plan, const ConvertRequest& request,
               const std::function<void(const QString&)>& line,
               const ExpectedBytes& expectedBytes = {});

} // namespace cli
