// The container format: plain, compressed and encoded containers written
// and read back, every kind of damage reported with its own message, user
// data and signatures.

#include "core/errors.h"
#include "data/smartfilter.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <functional>

using namespace vm;

namespace {

const QByteArray kPlain = QByteArray("Quenvaro 1977-2012; casilla basica 0105. ").repeated(40);

struct Options {
    TCompressionLevel level;
    QByteArray password;
    QByteArray userData;
    TSmartFilterSignature signature;
    Options(TCompressionLevel l = TCompressionLevel::clNone, QByteArray pw = {}, QByteArray ud = {},
            TSmartFilterSignature sig = TSmartFilter::kDefaultSignature)
        : level(l), password(std::move(pw)), userData(std::move(ud)), signature(sig) {}
};

QByteArray writeContainer(const QByteArray& plain, const Options& o) {
    TMemoryStream s;
    TRawUserData ud{o.userData};
    {
        TSmartFilter c(&s, TFilterMode::fmWrite, o.signature, o.password, o.level, false, {},
                       o.userData.isEmpty() ? TUserDataRWEvent{} : ud.Writer());
        c.WriteBuffer(plain.constData(), plain.size());
        c.Close();
    }
    return s.Data();
}

// Reads a whole container; throws what the container reports.
QByteArray readContainer(const QByteArray& bytes, const QByteArray& password = {},
                         QByteArray* userData = nullptr) {
    TMemoryStream s(bytes);
    TRawUserData ud;
    TSmartFilter c(&s, TFilterMode::fmRead, TSmartFilter::kDefaultSignature, password,
                   TCompressionLevel::clNone, false, ud.Reader(), ud.Writer());
    const QByteArray plain = c.ReadAll();
    c.Close();
    if (userData) *userData = ud.block;
    return plain;
}

QString readError(const QByteArray& bytes, const QByteArray& password = {}) {
    try {
        readContainer(bytes, password);
    } catch (const Exception& e) {
        return e.message();
    }
    return {};
}

THeaderRecord headerOf(const QByteArray& bytes) {
    return THeaderRecord::FromBytes(bytes.constData());
}

} // namespace

TEST(Container, PlainContainerHoldsThePlainBytes) {
    const QByteArray c = writeContainer(kPlain, {});
    const THeaderRecord h = headerOf(c);
    EXPECT_EQ(h.CompType, cmNone);
    EXPECT_EQ(h.EncoType, enNone);
    EXPECT_EQ(h.UserSize, 0);
    EXPECT_EQ(h.StrmSize, uint32_t(c.size()));
    EXPECT_EQ(c.mid(THeaderRecord::kSize), kPlain);
    EXPECT_EQ(c.left(4), QByteArray("\x11\x08\x13\x60", 4));
    // The checksum covers the header with Checksum and StrmSize zeroed, then the payload.
    QByteArray zeroed = c.left(THeaderRecord::kSize);
    zeroed.replace(6, 8, QByteArray(8, '\0'));
    EXPECT_EQ(h.Checksum, Crc32(Crc32(0, zeroed.constData(), zeroed.size()), kPlain.constData(),
                                kPlain.size()));
    EXPECT_EQ(readContainer(c), kPlain);
}

TEST(Container, MaxCompressionIsARealZlibStreamWithTheSameCrcBasis) {
    const QByteArray plainC = writeContainer(kPlain, {});
    const QByteArray packed = writeContainer(kPlain, {TCompressionLevel::clMax});
    EXPECT_EQ(headerOf(packed).CompType, cmZLib);
    EXPECT_LT(packed.size(), plainC.size());
    EXPECT_EQ(readContainer(packed), kPlain);

    QByteArray out(kPlain.size(), '\0');
    uLongf len = uLongf(out.size());
    const QByteArray payload = packed.mid(THeaderRecord::kSize);
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &len,
                         reinterpret_cast<const Bytef*>(payload.constData()),
                         uLong(payload.size())),
              Z_OK);
    EXPECT_EQ(out, kPlain);

    // Only the CompType byte of the header differs in what the CRC covers.
    QByteArray zeroed = plainC.left(THeaderRecord::kSize);
    zeroed.replace(6, 8, QByteArray(8, '\0'));
    zeroed[15] = char(cmZLib);
    EXPECT_EQ(headerOf(packed).Checksum, Crc32(Crc32(0, zeroed.constData(), zeroed.size()),
                                               kPlain.constData(), kPlain.size()));
}

TEST(Container, EveryLevelAndPasswordRoundTrips) {
    for (auto level : {TCompressionLevel::clNone, TCompressionLevel::clFastest,
                       TCompressionLevel::clDefault, TCompressionLevel::clMax}) {
        for (const QByteArray& pw : {QByteArray(), QByteArray("secreto"), QByteArray("\xF1", 1)}) {
            Options o{level, pw, QByteArray("user block")};
            const QByteArray c = writeContainer(kPlain, o);
            EXPECT_EQ(headerOf(c).EncoType, pw.isEmpty() ? enNone : enSimple);
            QByteArray ud;
            EXPECT_EQ(readContainer(c, pw, &ud), kPlain) << int(level) << pw.toHex().constData();
            EXPECT_EQ(ud, o.userData);
        }
    }
}

TEST(Container, WrongPasswordFails) {
    const QByteArray packed = writeContainer(kPlain, {TCompressionLevel::clMax, "secreto"});
    EXPECT_TRUE(readError(packed, "secrete").startsWith(QStringLiteral("zlib error: ")));
    const QByteArray plain = writeContainer(kPlain, {TCompressionLevel::clNone, "secreto"});
    EXPECT_EQ(readError(plain, "secrete"),
              QStringLiteral("¡Error! ¡El CRC del archivo no coincide!"));
    EXPECT_EQ(readError(plain, {}),
              QStringLiteral("The container is encoded: a password is needed to read it"));
}

TEST(Container, IntegrityErrorsHaveTheirOwnMessages) {
    const QByteArray c = writeContainer(kPlain, {});
    EXPECT_EQ(readError(c + 'x'), QStringLiteral("¡Error! ¡El stream no terminó de leerse!"));
    QByteArray changed = c;
    changed[100] = char(changed[100] ^ 0x20);
    EXPECT_EQ(readError(changed), QStringLiteral("¡Error! ¡El CRC del archivo no coincide!"));
    QByteArray ucl = c;
    ucl[15] = char(cmUCL);
    EXPECT_EQ(readError(ucl), QStringLiteral("¡Invalid compressíon mode!"));
    EXPECT_EQ(readError(QByteArray("SCDS") + c.mid(4)), QStringLiteral("Invalid file stream"));
    EXPECT_EQ(readError(c.left(20)), QStringLiteral("Invalid file stream"));
}

// Every single-bit change, truncation or extension of a container is reported.
TEST(Container, NoDamagedContainerIsAccepted) {
    const QByteArray small = QByteArray("Seccion 0042, casilla C1; ").repeated(3);
    for (const Options& o :
         {Options{TCompressionLevel::clNone, {}, "ud"}, Options{TCompressionLevel::clMax, {}, "ud"},
          Options{TCompressionLevel::clMax, "pw", "ud"}}) {
        const QByteArray c = writeContainer(small, o);
        for (qsizetype i = 0; i < c.size(); ++i) {
            for (int bit = 0; bit < 8; ++bit) {
                QByteArray damaged = c;
                damaged[i] = char(damaged[i] ^ (1 << bit));
                EXPECT_FALSE(readError(damaged, o.password).isEmpty())
                    << "byte " << i << " bit " << bit;
            }
        }
        for (qsizetype len = 0; len < c.size(); ++len)
            EXPECT_FALSE(readError(c.left(len), o.password).isEmpty()) << "truncated to " << len;
        EXPECT_FALSE(readError(c + '\0', o.password).isEmpty());
    }
}

TEST(Container, UserDataMustBeReadExactly) {
    const QByteArray c = writeContainer(kPlain, {TCompressionLevel::clNone, {}, "0123456789"});
    TMemoryStream s(c);
    auto readFive = [](TSmartFilter&, TStream& st) {
        char b[5];
        st.ReadBuffer(b, 5);
    };
    try {
        TSmartFilter f(&s, TFilterMode::fmRead, TSmartFilter::kDefaultSignature, {},
                       TCompressionLevel::clNone, false, readFive, {});
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("User data bytes read differ from stream user size"));
    }
}

TEST(Container, RefusesUserDataTooLongForItsSizeField) {
    TMemoryStream s;
    TRawUserData ud{QByteArray(70000, 'u')};
    EXPECT_THROW(TSmartFilter(&s, TFilterMode::fmWrite, {}, TCompressionLevel::clNone, false, {},
                              ud.Writer()),
                 EWriteError);
    TRawUserData fits{QByteArray(65535, 'u')};
    const QByteArray c = [&] {
        TMemoryStream out;
        TSmartFilter f(&out, TFilterMode::fmWrite, {}, TCompressionLevel::clNone, false, {},
                       fits.Writer());
        f.Close();
        return out.Data();
    }();
    EXPECT_EQ(headerOf(c).UserSize, 65535);
    QByteArray back;
    EXPECT_EQ(readContainer(c, {}, &back), QByteArray());
    EXPECT_EQ(back, fits.block);
}

TEST(Container, FailedOpenFreesAnOwnedStream) {
    // Runs under the address sanitizer in CI: a leak or a double free shows there.
    auto* s = new TMemoryStream(QByteArray(40, 'z'));
    EXPECT_THROW(TSmartFilter(s, TFilterMode::fmRead, {}, TCompressionLevel::clNone, true),
                 EStreamError);
}

TEST(Container, AskingThePositionAtTheStartKeepsTheCrc) {
    const QByteArray c = writeContainer(kPlain, {TCompressionLevel::clMax});
    TMemoryStream s(c);
    TSmartFilter f(&s, TFilterMode::fmRead, {}, TCompressionLevel::clNone, false);
    EXPECT_EQ(f.Position(), 0);
    EXPECT_EQ(f.Size(), c.size());
    EXPECT_EQ(f.ReadAll(), kPlain);
    EXPECT_NO_THROW(f.Close());
}

TEST(Container, ContainerInsideALargerStreamCountsFromItsStart) {
    TMemoryStream s;
    s.WriteBuffer("prefix", 6);
    {
        TSmartFilter f(&s, TFilterMode::fmWrite, TSmartFilter::MakeSignature("CDES"), {},
                       TCompressionLevel::clDefault, false);
        f.WriteBuffer(kPlain.constData(), kPlain.size());
        f.Close();
    }
    EXPECT_EQ(headerOf(s.Data().mid(6)).StrmSize, uint32_t(s.Size() - 6));
    s.SetPosition(6);
    TSmartFilter r(&s, TFilterMode::fmRead, TSmartFilter::MakeSignature("CDES"), {},
                   TCompressionLevel::clNone, false);
    EXPECT_EQ(r.ReadAll(), kPlain);
    EXPECT_NO_THROW(r.Close());
}

TEST(Signature, MakeAndCheck) {
    EXPECT_EQ(TSmartFilter::MakeSignature("AB"), (TSmartFilterSignature{'A', 'B', '\0', '\0'}));
    EXPECT_EQ(TSmartFilter::MakeSignature("SCDSX"),
              TSmartFilter::MakeSignature('S', 'C', 'D', 'S'));

    const QByteArray c = writeContainer(
        "x", {TCompressionLevel::clNone, {}, {}, TSmartFilter::MakeSignature("SCDS")});
    TMemoryStream s(c);
    s.SetPosition(0);
    EXPECT_TRUE(TSmartFilter::CheckSignature(s, TSmartFilter::MakeSignature("SCDS")));
    EXPECT_FALSE(TSmartFilter::CheckSignature(s, TSmartFilter::kDefaultSignature));
    EXPECT_EQ(s.Position(), 0);
    THeaderRecord h;
    EXPECT_TRUE(TSmartFilter::CheckSignature(s, h, TSmartFilter::MakeSignature("SCDS")));
    EXPECT_EQ(s.Position(), 32);
    EXPECT_EQ(h.StrmSize, 33u);

    TMemoryStream shortStream(QByteArray("SCDS"));
    EXPECT_FALSE(TSmartFilter::CheckSignature(shortStream, TSmartFilter::MakeSignature("SCDS")));
    EXPECT_EQ(shortStream.Position(), 0);
}
