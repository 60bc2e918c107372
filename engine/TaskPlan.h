#pragma once
// The whole of what a task will do, decided once from its records and what is known of its
// input: the container and encoders with their settings (OutputPlan), the span it converts,
// the picture's shape (the source's own rotation, the crop, the turn and mirrors, subtitles)
// and size, the sound it takes, and the facts the size arithmetic works on. The conversion and
// each of its passes, the quality samples, the list's estimate and the size budget all read it
// from here; nothing else interprets a record's field or knows an encoder's default.
//
// Planning opens nothing: what it knows of the input comes from a probe or an input the caller
// has opened (PlanSource), so the list can plan a row whenever the row changes.

#include "ColourPlan.h"
#include "EditFilters.h"
#include "EngineTypes.h"
#include "KeptMetadata.h"
#include "OutputPlan.h"
#include "SizeBudget.h"
#include "SubtitleSource.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace engine {

class Demuxer;

// What planning needs to know of an input.
struct PlanSource {
    int64_t durationUs = -1; // of the whole input; <= 0 when unknown
    bool video = false;
    // The picture as shown (the source's display rotation applied); empty when unknown.
    QSize picture;
    Orientation orientation;    // the source's display rotation and mirroring
    AVRational frameRate{0, 1}; // 0: unknown
    SourceColour colour;        // of the picture
    struct Sound {
        int sampleRate = 0, channels = 0; // 0: unknown
    };
    std::vector<Sound> sounds; // every audio stream, in file order
    int defaultSound = -1;     // the one a task takes unless told otherwise; -1: no sound
    // Its tags, chapters, cover and tracks (what an opened input knows; empty from a probe).
    SourceMetadata metadata;
};

// The source as an opened input shows it: its best picture and its sound streams (the best
// one, or the record's track, as the input was opened with).
PlanSource planSourceOf(const Demuxer& input);

struct JoinedPart;

struct TaskPlan {
    OutputPlan output;

    // A joined task: its parts in order, each planned as a task of its own input and edits;
    // the fields below then describe the whole (the picture and sound every part is fitted
    // to, the sum of the parts' durations), and the edits are the first part's. Empty: one
    // input.
    std::vector<JoinedPart> parts;
    bool joined() const { return !parts.empty(); }

    // The span: from `startUs` of the input for `durationUs` (-1: unknown). `lengthUs` is the
    // record's own limit (-1: to the input's end), which reading stops after.
    int64_t startUs = 0;
    int64_t lengthUs = -1;
    int64_t durationUs = -1;
    bool trimmed() const { return startUs > 0 || lengthUs > 0; }

    // The picture: written when `video`. `edit` turns it upright, crops, turns and mirrors it;
    // `shaped` is the size that leaves, `width` x `height` at `frameRate` what is written (0:
    // unknown until the input is decoded).
    bool video = false;
    PictureEdit edit;
    QSize shaped;
    int width = 0, height = 0;
    double frameRate = 0;
    QString subtitleFile; // subtitles burned in: a subtitle file, or the input for a stream
    int subtitleStream = -1;
    QString subtitleCharset;
    // Its colours and fields: what the source holds and what is written.
    ColourPlan colour;

    // The sound: written when `audio`, from the record's track (0-based among the input's audio
    // streams; -1: the input's best).
    bool audio = false;
    int soundTrack = -1;
    int sampleRate = 0, channels = 0; // of the sound written; 0: unknown

    // What the output keeps of the source besides sound and picture (nothing when the record
    // says so): tags, cover, chapters in the span, subtitle tracks, the tracks' languages.
    KeptMetadata kept;

    // What the size arithmetic (SizeBudget.h) plans and estimates with.
    SizeFacts sizeFacts;
};

// One part of a joined task: the input it opens (its file, start and sound track) and its plan.
struct JoinedPart {
    TInputOptions input;
    TaskPlan plan;
    QString title;
};

// Why a task cannot be planned: a sentence, and whether it is the input's fault (a start past
// its end, a crop outside its picture, nothing in it to convert) or the output's.
struct PlanError {
    QString why;
    bool input = false;
};

// The plan of converting an input described by `source` with these records into `outputFile`.
// Nothing, with *error, when the records cannot work: the output's own refusals (planOutput),
// a turn that is no quarter turn, a crop outside the picture, a start past the input's end, an
// encoder the libraries lack for a stream the input has, or nothing the output can hold.
std::optional<TaskPlan> planTask(const TInputOptions& input, const TOutputOptions& output,
                                 const QString& outputFile, const PlanSource& source,
                                 PlanError* error);

// The plan of a joined input (input.JoinParts), `sources` describing its parts in order: each
// part is planned with its own span and edits, then the whole takes the first picture's shape
// and rate and the first sound's rate and channels where the output's record names none. The
// duration is the sum of the parts'; chapters mark the parts in MP4, MOV and Matroska files
// when every part's length is known.
// Nothing, with *error, when a part cannot be planned (the reason names the part).
std::optional<TaskPlan> planJoinedTask(const TInputOptions& input, const TOutputOptions& output,
                                       const QString& outputFile,
                                       const std::vector<PlanSource>& sources, PlanError* error);

// The input record of one part of a joined input, and the output record with that part's edits
// in place of the output's own.
TInputOptions partInput(const TJoinPart& part);
TOutputOptions partOutput(const TJoinPart& part, const TOutputOptions& output);

// Output frames a part of `durationUs` takes at `frameRate`: at least one.
int64_t partFrames(int64_t durationUs, double frameRate);

// The filters that shape a stored picture of `width` x `height` with sample aspect `sar` as
// the plan asks; the picture they leave goes back into the three. Subtitles are not among them:
// they are drawn on the picture at its output size (SubtitleBurn, with subtitlesOf).
QByteArray pictureFilters(const TaskPlan& plan, int* width, int* height, AVRational* sar);

// Where the plan's burned-in subtitles come from (empty: none), and in `offsetUs` the moment of
// the subtitles' time that is picture time zero. `input` is the opened input the picture comes
// from: its start and its clock place the subtitles.
SubtitleSource subtitlesOf(const TaskPlan& plan, const Demuxer& input, int64_t inputStartUs,
                           int64_t* offsetUs);

} // namespace engine
