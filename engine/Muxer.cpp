/*
 * Writes a task's output through an FFmpeg output context into an exclusively created temporary
 * file, and renames it onto the target only in commit, after close. The constructor creates the
 * temporary and opens the context and its I/O. addStream, addChapters and writeHeader then set up
 * the streams, and write sends packets. finish, or close followed by commit, ends the file. Until
 * committed_ is set, the destructor frees the context and removes the temporary. discarding builds
 * a muxer on the null format with no temporary, so temp_ stays empty.
 */
#include "Muxer.h"

#include "ChapterWriter.h"
#include "Demuxer.h"
#include "EngineError.h"
#include "TaskControl.h"
#include "Timestamps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace engine {

Muxer::Muxer(const QString& target, const AVOutputFormat* format, TaskControl* control)
    : target_(target), control_(control) {
    const QFileInfo info(target);
    // Created exclusively and held while it is written, so that two tasks never share a
    // temporary and a later run removes it only once no one writes it (PartFile.h).
    QString why;
    // part_ holds the temporary from here on, and temp_ is its path.
    if (!part_.create(target, &why))
        throw EngineError(Stage::Write,
                          QStringLiteral("无法在文件夹“%1”中创建输出文件（%2）")
                              .arg(QDir::toNativeSeparators(info.absolutePath()), why),
                          target);
    temp_ = part_.path();
    // A temporary file is private to its owner; the finished file gets the permissions of the
    // file it replaces, or those of a new document.
    const QFileDevice::Permissions documentPermissions =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
        QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // The temporary takes the existing target's permissions, or owner read/write plus group and
    // other read when there is no target, so the rename keeps them.
    QFile::setPermissions(temp_, info.exists() ? QFile::permissions(target) : documentPermissions);

    AVFormatContext* raw = nullptr;
    int ret = avformat_alloc_output_context2(&raw, format, nullptr, fileUrl(temp_).constData());
    // The destructor does not run when a constructor throws, so the temporary is removed here
    // before throwing.
    if (ret < 0 || !raw) {
        discard();
        throw EngineError(Stage::Write, QStringLiteral("无法建立输出格式“%1”").arg(format->name),
                          target, ret);
    }
    ctx_.reset(raw);
    // With the task's interrupt callback, blocking FFmpeg I/O gives up when the task is stopped.
    if (control)
        ctx_->interrupt_callback = control->interruptCallback();
    // Formats flagged AVFMT_NOFILE do their own I/O, so no AVIOContext is opened for them.
    if (!(format->flags & AVFMT_NOFILE)) {
        ret = avio_open2(&ctx_->pb, fileUrl(temp_).constData(), AVIO_FLAG_WRITE,
                         &ctx_->interrupt_callback, nullptr);
        if (ret < 0) {
            // The context is freed first, then the temporary is removed.
            ctx_.reset();
            discard();
            throw EngineError(Stage::Write, QStringLiteral("无法写入输出文件"), target, ret);
        }
    }
}

// Leaves ctx_ null and part_ unopened; only discarding uses it.
Muxer::Muxer(const QString& target, TaskControl* control) : target_(target), control_(control) {}

std::unique_ptr<Muxer> Muxer::discarding(const QString& target, TaskControl* control) {
    const AVOutputFormat* null = av_guess_format("null", nullptr, nullptr);
    if (!null)
        throw EngineError(Stage::Write, QStringLiteral("当前的 FFmpeg 库中没有输出格式“null”"),
                          target);
    // If allocation fails below, m is destroyed by the throw.
    std::unique_ptr<Muxer> m(new Muxer(target, control));
    AVFormatContext* raw = nullptr;
    const int ret = avformat_alloc_output_context2(&raw, null, nullptr, nullptr);
    if (ret < 0 || !raw)
        throw EngineError(Stage::Write, QStringLiteral("无法建立输出格式“null”"), target, ret);
    m->ctx_.reset(raw);
    if (control)
        m->ctx_->interrupt_callback = control->interruptCallback();
    return m;
}

// Anything not committed is removed, including a file that was closed but not renamed.
Muxer::~Muxer() {
    if (!committed_) {
        ctx_.reset(); // closes the file before it is removed
        discard();
    }
}

void Muxer::discard() {
    part_.discard();
}

bool Muxer::wantsGlobalHeader() const {
    return ctx_->oformat->flags & AVFMT_GLOBALHEADER;
}

// Must run before writeHeader. The muxer may change st->time_base when the header is written,
// which is why write rescales from the encoder's time base.
int Muxer::addStream(const AVCodecContext* encoder) {
    AVStream* st = avformat_new_stream(ctx_.get(), nullptr);
    if (!st)
        throw EngineError(Stage::Write, QStringLiteral("内存不足"), target_, AVERROR(ENOMEM));
    int ret = avcodec_parameters_from_context(st->codecpar, encoder);
    if (ret < 0)
        throw EngineError(Stage::Write, QStringLiteral("无法设置输出流"), target_, ret);
    st->time_base = encoder->time_base;
    if (encoder->codec_type == AVMEDIA_TYPE_VIDEO) {
        st->sample_aspect_ratio = encoder->sample_aspect_ratio;
        st->avg_frame_rate = encoder->framerate;
        st->r_frame_rate = encoder->framerate;
    }
    // Copies each side-data block the encoder attached to its context onto the stream, byte for
    // byte.
    for (int i = 0; i < encoder->nb_coded_side_data; ++i) {
        const AVPacketSideData& sd = encoder->coded_side_data[i];
        uint8_t* dst = av_stream_new_side_data(st, sd.type, sd.size);
        if (!dst)
            throw EngineError(Stage::Write, QStringLiteral("内存不足"), target_, AVERROR(ENOMEM));
        std::memcpy(dst, sd.data, sd.size);
    }
    return st->index;
}

void Muxer::addChapters(const std::vector<ChapterMark>& chapters) {
    writeChapters(ctx_.get(), chapters);
}

void Muxer::writeHeader(const std::vector<std::pair<std::string, std::string>>& options) {
    // Options go in as a dictionary. Entries the muxer does not use stay in opts and are freed
    // here without any report.
    AVDictionary* opts = nullptr;
    for (const auto& [key, value] : options)
        av_dict_set(&opts, key.c_str(), value.c_str(), 0);
    const int ret = avformat_write_header(ctx_.get(), &opts);
    av_dict_free(&opts);
    if (ret < 0) {
        // While Stop is requested, the interrupt callback makes FFmpeg calls fail, so such a
        // failure is reported as a stop, not as a write error.
        if (control_ && control_->stopRequested())
            throw TaskStopped();
        throw EngineError(Stage::Write,
                          QStringLiteral("输出格式“%1”不接受这些音视频流").arg(ctx_->oformat->name),
                          target_, ret);
    }
}

void Muxer::write(AVPacket* pkt, int streamIndex, AVRational encoderTimeBase) {
    // streamIndex must be an index returned by addStream.
    AVStream* st = ctx_->streams[streamIndex];
    pkt->stream_index = streamIndex;
    ts::packetToStream(pkt, encoderTimeBase, st->time_base);
    // av_interleaved_write_frame takes over the packet's data and leaves pkt blank.
    const int ret = av_interleaved_write_frame(ctx_.get(), pkt);
    if (ret < 0) {
        if (control_ && control_->stopRequested())
            throw TaskStopped();
        throw EngineError(Stage::Write, QStringLiteral("写入输出文件时出错"), target_, ret);
    }
}

void Muxer::finish() {
    close();
    commit();
}

int64_t Muxer::close() {
    int ret = av_write_trailer(ctx_.get());
    if (ret < 0)
        throw EngineError(Stage::Write, QStringLiteral("无法完成输出文件"), target_, ret);
    // The I/O error flag is read before closing, so a write error that av_write_trailer did not
    // report still throws.
    if (ctx_->pb && !(ctx_->oformat->flags & AVFMT_NOFILE)) {
        ret = ctx_->pb->error;
        avio_closep(&ctx_->pb);
        if (ret < 0)
            throw EngineError(Stage::Write, QStringLiteral("写入输出文件时出错"), target_, ret);
    }
    // Trailers may rewrite the header, so the position says nothing of the size now.
    finalSize_ = temp_.isEmpty() ? 0 : QFileInfo(temp_).size();
    closed_ = true;
    // A stop requested after the file is complete still ends the task. The file stays uncommitted,
    // so the destructor removes it.
    if (control_ && control_->stopRequested())
        throw TaskStopped();
    return finalSize_;
}

void Muxer::commit() {
    // commit refuses a file that close has not completed.
    if (!closed_)
        throw EngineError(Stage::Write, QStringLiteral("输出文件还没有完成"), target_);
    if (control_ && control_->stopRequested())
        throw TaskStopped();
    if (temp_.isEmpty()) { // a muxer that keeps nothing
        committed_ = true;
        return;
    }
    // The rename replaces an existing target in one step.
    QString why;
    // PartFile's commit performs the rename onto the target.
    if (!part_.commit(&why))
        throw EngineError(Stage::Write,
                          QStringLiteral("无法把完成的文件改名为目标文件名（%1）").arg(why),
                          target_);
    committed_ = true;
}

// While the I/O is open, this is the current position. After close, or for a muxer without a file,
// it is finalSize_, which is zero until close measures it.
int64_t Muxer::bytesWritten() const {
    if (!ctx_ || !ctx_->pb)
        return finalSize_;
    const int64_t pos = avio_tell(ctx_->pb);
    return pos > 0 ? pos : 0;
}

} // namespace engine
