// The stream filters beneath the container: CRC, XOR encoding, typed values
// and zlib compression.

#include "core/errors.h"
#include "data/crcfilter.h"
#include "data/encodecofilter.h"
#include "data/zcompressfilter.h"
#include "data/zlibstream.h"

#include <zlib.h>

#include <gtest/gtest.h>

using namespace vm;

// The write-mode filter passes the nine bytes on to the sink unchanged and folds them into its
// running checksum. Its result must equal what the free function Crc32 gives from seed 0 over the
// same bytes.
TEST(CrcFilter, StandardCheckValue) {
    TMemoryStream sink;
    TCRCFilter crc(&sink, TFilterMode::fmWrite, false);
    crc.WriteBuffer("123456789", 9);
    EXPECT_EQ(crc.CRC(), 0xCBF43926u);
    EXPECT_EQ(sink.Data(), QByteArray("123456789"));
    EXPECT_EQ(Crc32(0, "123456789", 9), 0xCBF43926u);
}

// AddBuffer feeds bytes into the checksum without writing them or moving the position. So "1234"
// added and "56789" written give the same checksum as all nine digits written.
TEST(CrcFilter, AddBufferFeedsWithoutMovingAndSeeksAreLimited) {
    TMemoryStream sink;
    sink.WriteBuffer("head", 4);
    // The sink already holds "head" and sits at position 4. The filter's position and its one
    // allowed seek target are measured from there.
    TCRCFilter crc(&sink, TFilterMode::fmReadWrite, false);
    crc.AddBuffer("1234", 4);
    crc.WriteBuffer("56789", 5);
    EXPECT_EQ(crc.CRC(), 0xCBF43926u);
    // Only the five written bytes count. The four added through AddBuffer do not move the
    // position.
    EXPECT_EQ(crc.Position(), 5); // counted from the filter's start
    // Seeking to offset 0 from the beginning resets the checksum and moves the sink back to 4,
    // where the filter began, not to the sink's own start.
    EXPECT_EQ(crc.Seek(0, TSeekOrigin::soBeginning), 0);
    EXPECT_EQ(crc.CRC(), 0u); // restarted: the inverted start value
    EXPECT_EQ(sink.Position(), 4);
    // Any other seek target fails. Here offset 1 from the beginning throws EStreamError with the
    // generic message, and a seek from the end throws as well.
    try {
        crc.Seek(1, TSeekOrigin::soBeginning);
        FAIL();
    } catch (const EStreamError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Invalid stream operation"));
    }
    EXPECT_THROW(crc.Seek(0, TSeekOrigin::soEnd), EStreamError);
}

TEST(EncoDecoFilter, KeyRepeatsAndFollowsSeeks) {
    TMemoryStream sink;
    // Each byte is combined with the key byte at its position mod 2. The three zero bytes come out
    // as 'a', 'b', 'a'. Byte 3 (0x01) meets 'b' (0x62) and gives 0x63, and byte 4 (0x02) meets 'a'
    // (0x61) and also gives 0x63.
    TEncoDecoFilter enc(&sink, TFilterMode::fmWrite, QByteArray("ab"), false);
    QByteArray plain("\x00\x00\x00\x01\x02", 5);
    const QByteArray copy = plain;
    enc.WriteBuffer(plain.constData(), plain.size());
    // The filter has to encode into its own storage. The test checks that the caller's buffer
    // still equals its copy after the write.
    EXPECT_EQ(plain, copy) << "the caller's buffer must stay as it was";
    EXPECT_EQ(sink.Data(), QByteArray("aba\x63\x63", 5)); // byte n meets key byte n mod 2

    // The sink is rewound so that the read-mode filter starts at the encoded byte 0.
    sink.SetPosition(0);
    TEncoDecoFilter dec(&sink, TFilterMode::fmRead, QByteArray("ab"), false);
    // After the seek the key index follows the position. Byte 3 pairs with key byte 1 ('b'), so
    // 0x63 decodes to 0x01, and byte 4 pairs with 'a', so 0x63 decodes to 0x02.
    dec.Seek(3, TSeekOrigin::soBeginning);
    char tail[2];
    dec.ReadBuffer(tail, 2);
    EXPECT_EQ(QByteArray(tail, 2), QByteArray("\x01\x02", 2));
}

TEST(CustomFilter, TypedValuesRoundTripAndShortReadsThrow) {
    TMemoryStream s;
    {
        TBypassFilter f(&s, TFilterMode::fmWrite, false);
        f.WriteInteger(-2);
        f.WriteWord(0xBEEF);
        f.WriteDateTime(35231.5);
        f.WriteString(QByteArray("Quenvaro"));
    }
    // The integer takes 4 bytes, the word 2 and the date-time double 8. The string is written as a
    // 4-byte length followed by its 8 bytes, with no terminator.
    EXPECT_EQ(s.Size(), 4 + 2 + 8 + 4 + 8);
    s.SetPosition(0);
    TBypassFilter f(&s, TFilterMode::fmRead, false);
    EXPECT_EQ(f.ReadInteger(), -2);
    EXPECT_EQ(f.ReadWord(), 0xBEEF);
    EXPECT_EQ(f.ReadDateTime(), 35231.5);
    EXPECT_EQ(f.ReadString(), QByteArray("Quenvaro"));
    // All bytes have been consumed. A two-byte read that finds nothing throws EReadError instead
    // of returning a short count.
    try {
        f.ReadWord();
        FAIL();
    } catch (const EReadError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Error reading from stream"));
    }
}

TEST(CustomFilter, StringLengthsThatTheStreamCannotHoldAreErrors) {
    // Each case writes a 4-byte length followed by only three bytes. Neither -1 (negative) nor 1
    // << 30 (far more than the 3 bytes left) can be satisfied, so ReadString must throw
    // EReadError.
    for (int32_t length : {-1, 1 << 30}) {
        TMemoryStream s;
        s.WriteBuffer(&length, 4);
        s.WriteBuffer("abc", 3);
        s.SetPosition(0);
        TBypassFilter f(&s, TFilterMode::fmRead, false);
        EXPECT_THROW(f.ReadString(), EReadError) << length;
    }
}

TEST(CustomFilter, DisabledFilterPassesStraightThrough) {
    TMemoryStream sink;
    // With the filter disabled the key "k" is not applied, and the sink receives exactly the bytes
    // written.
    TEncoDecoFilter enc(&sink, TFilterMode::fmWrite, QByteArray("k"), false);
    enc.SetEnabled(false);
    enc.WriteBuffer("abc", 3);
    EXPECT_EQ(sink.Data(), QByteArray("abc"));
}

TEST(ZCompressFilter, WritesARealZlibStreamAndCannotBeDisabled) {
    // The 27-byte phrase repeated 500 times gives 13500 bytes of highly repetitive input.
    const QByteArray plain = QByteArray("Distrito Municipio Seccion ").repeated(500);
    TMemoryStream sink;
    {
        TZCompressFilter z(&sink, TFilterMode::fmWrite, TCompressionLevel::clMax, false);
        // Unlike the other filters, the compress filter refuses SetEnabled(false) with an
        // EStreamError.
        try {
            z.SetEnabled(false);
            FAIL();
        } catch (const EStreamError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Compress filter can't be disabled"));
        }
        z.WriteBuffer(plain.constData(), plain.size());
    }
    // The output buffer is sized to the plain length. uncompress reports the length it actually
    // produced through outLen.
    QByteArray out(plain.size(), '\0');
    uLongf outLen = uLongf(out.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &outLen,
                         reinterpret_cast<const Bytef*>(sink.Data().constData()),
                         uLong(sink.Size())),
              Z_OK);
    EXPECT_EQ(out, plain);

    sink.SetPosition(0);
    TZCompressFilter unz(&sink, TFilterMode::fmRead, TCompressionLevel::clNone, false);
    char head[8];
    unz.ReadBuffer(head, 8);
    // Position counts decompressed bytes, not the compressed bytes taken from the sink.
    EXPECT_EQ(unz.Position(), 8);
    // Seeking to 0 restarts decompression from the sink's start. ReadAll therefore returns the
    // whole text, including the 8 bytes read above.
    EXPECT_EQ(unz.Seek(0, TSeekOrigin::soBeginning), 0); // a fresh stream from the start
    EXPECT_EQ(unz.ReadAll(), plain);
}

TEST(ZCompressFilter, CorruptDataNamesTheZlibError) {
    TMemoryStream sink(QByteArray("\x78\x9c\xff\xff\xff\xff garbage", 14));
    // These fourteen bytes do not form a valid stream, so the first Read must throw EZLibError
    // with the "zlib error: " prefix.
    TZCompressFilter unz(&sink, TFilterMode::fmRead, TCompressionLevel::clNone, false);
    char buf[64];
    try {
        unz.Read(buf, sizeof buf);
        FAIL();
    } catch (const EZLibError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("zlib error: "))) << e.what();
    }
}

TEST(InflateWhole, GivesTheStreamWithinItsLimitAndRefusesDamage) {
    const QByteArray plain = QByteArray("Distrito Municipio Seccion ").repeated(100);
    // compressBound gives the largest size compress2 can produce for this input. The real length
    // comes back in packedLen, and the buffer is then cut to it.
    QByteArray packed(int(compressBound(uLong(plain.size()))), '\0');
    uLongf packedLen = uLongf(packed.size());
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packedLen,
                        reinterpret_cast<const Bytef*>(plain.constData()), uLong(plain.size()), 9),
              Z_OK);
    packed.truncate(qsizetype(packedLen));

    // A limit exactly equal to the inflated size is accepted. A limit one byte short yields
    // std::nullopt rather than an exception.
    EXPECT_EQ(InflateWhole(packed, plain.size()), plain);
    // Bytes after the end of the stream are not the stream's.
    EXPECT_EQ(InflateWhole(packed + QByteArray("trailing"), plain.size() + 10), plain);
    // One byte more than the limit allows: the caller streams it instead.
    EXPECT_EQ(InflateWhole(packed, plain.size() - 1), std::nullopt);

    QByteArray badSum = packed;
    // Flipping the low bit of the last byte damages the stream's closing Adler-32 checksum while
    // leaving the compressed data intact.
    badSum[badSum.size() - 1] = char(badSum[badSum.size() - 1] ^ 0x01);
    // The damaged inputs are: a bad checksum, only the first half, bytes that are no stream at
    // all, and empty input. Each one must throw EZLibError, and none may come back as nullopt.
    const QByteArray cases[] = {badSum,
                                packed.left(packed.size() / 2),
                                QByteArray("\x78\x9c\xff\xff\xff\xff garbage", 14),
                                {}};
    for (const QByteArray& damaged : cases)
        try {
            InflateWhole(damaged, plain.size());
            // ADD_FAILURE lets the loop go on to the remaining inputs. The hex prefix identifies
            // which input was wrongly accepted.
            ADD_FAILURE() << damaged.toHex().left(40).constData();
        } catch (const EZLibError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("zlib error: "))) << e.what();
        }
}
