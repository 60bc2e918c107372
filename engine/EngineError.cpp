/*
 * Turns FFmpeg error codes into text for the user and builds EngineError's message from a stage
 * name, a description, an optional file and an optional code. For common codes, fixed words come
 * first and FFmpeg's own av_strerror text follows in parentheses. Other codes get FFmpeg's text
 * alone. The finished message is kept as a QString and as a UTF-8 std::string.
 */
#include "EngineError.h"

#include "AvPtr.h"

#include <cerrno>

namespace engine {

namespace {

// The codes a user meets: files that are not media, missing or forbidden files, full disks,
// missing codecs. What FFmpeg says of them stays beside these words, for a search or a report.
const char* wordsFor(int err) {
    // Any code not listed falls to the nullptr below, and avErrorText then shows FFmpeg's own text
    // with no words in front.
    switch (err) {
    case AVERROR_INVALIDDATA:
    case AVERROR_DEMUXER_NOT_FOUND:
        return "无法识别的文件格式";
    case AVERROR_EOF:
        return "文件意外结束";
    case AVERROR(ENOENT):
        return "找不到文件或文件夹";
    case AVERROR(EACCES):
    case AVERROR(EPERM):
        return "没有访问权限";
    case AVERROR(EROFS):
        return "文件系统是只读的";
    case AVERROR(ENOSPC):
        return "磁盘空间不足";
#ifdef EDQUOT
    // EDQUOT exists only on some platforms, hence the guard around this case.
    case AVERROR(EDQUOT):
        return "超出磁盘配额";
#endif
    case AVERROR(EFBIG):
        return "文件太大";
    case AVERROR(ENAMETOOLONG):
        return "文件名太长";
    case AVERROR(EISDIR):
        return "这是一个文件夹，不是文件";
    case AVERROR(EEXIST):
        return "文件已存在";
    case AVERROR(EIO):
        return "读写出错";
    case AVERROR(ENOMEM):
        return "内存不足";
    case AVERROR(EINVAL):
        return "参数无效";
    case AVERROR(ERANGE):
        return "数值超出范围";
    case AVERROR(ENOSYS):
        return "不支持的操作";
    case AVERROR(EAGAIN):
        return "暂时无法完成";
    case AVERROR(ETIMEDOUT):
        return "等待超时";
    case AVERROR(EPIPE):
        return "管道已断开";
    case AVERROR_DECODER_NOT_FOUND:
        return "找不到解码器";
    case AVERROR_ENCODER_NOT_FOUND:
        return "找不到编码器";
    case AVERROR_MUXER_NOT_FOUND:
        return "不支持的输出格式";
    case AVERROR_PROTOCOL_NOT_FOUND:
        return "不支持的协议";
    case AVERROR_STREAM_NOT_FOUND:
        return "找不到所需的流";
    case AVERROR_FILTER_NOT_FOUND:
        return "找不到滤镜";
    case AVERROR_OPTION_NOT_FOUND:
        return "找不到选项";
    case AVERROR_PATCHWELCOME:
        return "FFmpeg 尚不支持此功能";
    case AVERROR_EXPERIMENTAL:
        return "此功能尚在试验阶段，未启用";
    case AVERROR_INPUT_CHANGED:
    case AVERROR_OUTPUT_CHANGED:
        return "流的参数在中途改变";
    case AVERROR_EXTERNAL:
        return "外部库出错";
    case AVERROR_BUG:
    case AVERROR_BUG2:
        return "FFmpeg 内部错误";
    case AVERROR_UNKNOWN:
        return "未知错误";
    default:
        break;
    }
    return nullptr;
}

} // namespace

QString avErrorText(int err) {
    // Zero-filled, so it already holds a terminated empty string before av_strerror writes into
    // it.
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    const QString own = QString::fromUtf8(buf);
    const char* words = wordsFor(err);
    if (!words)
        return own;
    // A known code gives "words（FFmpeg text）" with full-width parentheses, so FFmpeg's wording
    // stays visible for a search.
    return QStringLiteral("%1（%2）").arg(QString::fromUtf8(words), own);
}

QString stageName(Stage stage) {
    switch (stage) {
    case Stage::Open:
        return QStringLiteral("打开");
    case Stage::Decode:
        return QStringLiteral("解码");
    case Stage::Filter:
        return QStringLiteral("滤镜");
    case Stage::Encode:
        return QStringLiteral("编码");
    case Stage::Write:
        return QStringLiteral("写入");
    // Setup breaks to the shared return after the switch, and so does any value outside the enum.
    case Stage::Setup:
        break;
    }
    return QStringLiteral("设置");
}

EngineError::EngineError(Stage stage, const QString& what, const QString& file, int avError)
    : stage_(stage), avError_(avError) {
    // For example, stage Encode, a description, file "a.mp4" and ENOMEM give the stage name and
    // the description, then the file part, then the reason from avErrorText. An empty file or a
    // zero code leaves its part out.
    text_ = QStringLiteral("%1失败：%2").arg(stageName(stage), what);
    if (!file.isEmpty())
        text_ += QStringLiteral("。文件：“%1”").arg(file);
    if (avError != 0)
        text_ += QStringLiteral("。原因：%1").arg(avErrorText(avError));
    // toStdString encodes as UTF-8, and utf8_ keeps that copy alive next to text_.
    utf8_ = text_.toStdString();
}

} // namespace engine
