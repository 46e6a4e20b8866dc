// velmarin-cli container info|pack|unpack

#include "args.h"
#include "commands.h"
#include "outputfile.h"

#include "core/codepage.h"
#include "data/smartfilter.h"

#include <algorithm>
#include <memory>

namespace vm::cli {
namespace {

// Parses a signature given as text, where \xHH stands for one byte.
TSmartFilterSignature parseSignature(const QString& text) {
    QByteArray bytes;
    const QByteArray raw = ToWindows1252(text);
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
            bool ok = false;
            const int v = raw.mid(i + 2, 2).toInt(&ok, 16);
            if (!ok) throw UsageError(QStringLiteral("bad byte in signature \"%1\"").arg(text));
            bytes.append(char(v));
            i += 3;
        } else {
            bytes.append(raw[i]);
        }
    }
    if (bytes.size() > 4)
        throw UsageError(
            QStringLiteral("a signature has at most four characters: \"%1\"").arg(text));
    return TSmartFilter::MakeSignature(bytes);
}

// Printable signatures as text ("SCDS"), others byte by byte ("\x11\x08\x13\x60"),
// in the form that --signature reads back.
QString formatSignature(const TSmartFilterSignature& s) {
    const bool printable = std::all_of(s.begin(), s.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x20 && b < 0x7F && b != '\\';
    });
    QString text;
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        text +=
            printable ? QString(QChar(b)) : QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return text;
}

TCompressionLevel parseLevel(const QString& text) {
    if (text == QLatin1String("none")) return TCompressionLevel::clNone;
    if (text == QLatin1String("fastest")) return TCompressionLevel::clFastest;
    if (text == QLatin1String("default")) return TCompressionLevel::clDefault;
    if (text == QLatin1String("max")) return TCompressionLevel::clMax;
    throw UsageError(
        QStringLiteral("unknown level \"%1\": use none, fastest, default or max").arg(text));
}

QString encodingName(uint8_t e) {
    switch (e) {
    case enNone:
        return QStringLiteral("none");
    case enSimple:
        return QStringLiteral("simple");
    default:
        return QStringLiteral("unknown (%1)").arg(e);
    }
}

QString compressionName(uint8_t c) {
    switch (c) {
    case cmNone:
        return QStringLiteral("none");
    case cmZLib:
        return QStringLiteral("zlib");
    case cmUCL:
        return QStringLiteral("ucl");
    default:
        return QStringLiteral("unknown (%1)").arg(c);
    }
}

// Streams the whole payload of an open container into sink (may be null).
void drainPayload(TSmartFilter& container, TStream* sink) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const int64_t n = container.Read(buffer.data(), int64_t(buffer.size()));
        if (n <= 0) break;
        if (sink) sink->WriteBuffer(buffer.data(), n);
    }
}

int info(const Args& a, QTextStream& out) {
    a.expectPositional(2, QStringLiteral("velmarin-cli container info FILE [--password P]"));
    const QString file = a.positional()[1];
    auto stream = std::make_unique<TFileStream>(file, TFileMode::fmOpenRead);
    char bytes[THeaderRecord::kSize];
    if (stream->Read(bytes, sizeof bytes) != int64_t(sizeof bytes))
        throw EStreamError(QStringLiteral("Invalid file stream"));
    const THeaderRecord header = THeaderRecord::FromBytes(bytes);
    out << "signature: " << formatSignature(header.Signature) << '\n'
        << "flags: " << header.Flags << '\n'
        << "checksum: "
        << QStringLiteral("%1").arg(header.Checksum, 8, 16, QLatin1Char('0')).toUpper() << '\n'
        << "size: " << header.StrmSize << '\n'
        << "encoding: " << encodingName(header.EncoType) << '\n'
        << "compression: " << compressionName(header.CompType) << '\n'
        << "user-size: " << header.UserSize << '\n';
    out.flush();

    stream->SetPosition(0);
    TRawUserData userData;
    TSmartFilter container(stream.get(), TFilterMode::fmRead, header.Signature,
                           ToWindows1252(a.value(QStringLiteral("password"))),
                           TCompressionLevel::clNone, false, userData.Reader(), userData.Writer());
    drainPayload(container, nullptr);
    container.Close();
    out << "crc: ok\n";
    return 0;
}

int pack(const Args& a, QTextStream&) {
    a.expectPositional(3,
                       QStringLiteral("velmarin-cli container pack [--signature S] "
                                      "[--level none|fastest|default|max] [--password P] IN OUT"));
    const auto signature = a.has(QStringLiteral("signature"))
                               ? parseSignature(a.value(QStringLiteral("signature")))
                               : TSmartFilter::kDefaultSignature;
    const auto level = parseLevel(a.value(QStringLiteral("level"), QStringLiteral("default")));
    TFileStream in(a.positional()[1], TFileMode::fmOpenRead);
    OutputFile out(a.positional()[2]);
    {
        TSmartFilter container(&out.stream(), TFilterMode::fmWrite, signature,
                               ToWindows1252(a.value(QStringLiteral("password"))), level, false);
        container.CopyFrom(in, 0);
        container.Close();
    }
    out.Commit();
    return 0;
}

int unpack(const Args& a, QTextStream&) {
    a.expectPositional(
        3, QStringLiteral("velmarin-cli container unpack [--signature S] [--password P] IN OUT"));
    const auto signature = a.has(QStringLiteral("signature"))
                               ? parseSignature(a.value(QStringLiteral("signature")))
                               : TSmartFilter::kDefaultSignature;
    TFileStream in(a.positional()[1], TFileMode::fmOpenRead);
    OutputFile out(a.positional()[2]);
    {
        TRawUserData userData;
        TSmartFilter container(
            &in, TFilterMode::fmRead, signature, ToWindows1252(a.value(QStringLiteral("password"))),
            TCompressionLevel::clNone, false, userData.Reader(), userData.Writer());
        drainPayload(container, &out.stream());
        container.Close();
    }
    out.Commit();
    return 0;
}

} // namespace

int runContainer(const QStringList& words, QTextStream& out) {
    const Args a(
        words, {QStringLiteral("signature"), QStringLiteral("level"), QStringLiteral("password")});
    const QString verb =
        a.positional(0, QStringLiteral("container command (info, pack or unpack)"));
    if (verb == QLatin1String("info")) return info(a, out);
    if (verb == QLatin1String("pack")) return pack(a, out);
    if (verb == QLatin1String("unpack")) return unpack(a, out);
    throw UsageError(QStringLiteral("unknown container command \"%1\"").arg(verb));
}

} // namespace vm::cli
