#pragma once
// Text between the dialog code (UTF-8 in std::string) and Qt.

#include <QString>
#include <QStringDecoder>

#include <string>
#include <string_view>

namespace vexmoor::platform::qt {

inline QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A control's text from the dialog's bytes: UTF-8, as the program's own
// texts are; bytes that are not UTF-8 (the instrument's greeting or
// resistance, say) read as Latin-1, one character a byte, instead of as
// replacement characters.
inline QString ToControlText(std::string_view bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (utf8.hasError()) {
        text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    return text;
}

inline std::string ToStdString(const QString& text)
{
    return text.toUtf8().toStdString();
}

} // namespace vexmoor::platform::qt
