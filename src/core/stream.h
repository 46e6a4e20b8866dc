// Byte streams with positions, as every file format of the program uses them.
//
// A TStream reads and writes bytes at a current position, seeks from the
// beginning, the current position or the end, and knows its size.  Read and
// Write answer how many bytes they moved and never throw for a short transfer;
// ReadBuffer and WriteBuffer insist on the whole count and throw EReadError or
// EWriteError otherwise.  TMemoryStream owns a growable byte buffer;
// TFileStream owns an open file and throws EFOpenError or EFCreateError when
// the file cannot be opened.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <memory>

namespace vm {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Moves up to count bytes; answers the number actually moved.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Answers the new position.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

    virtual int64_t GetSize();
    virtual void SetSize(int64_t newSize);

    int64_t Size() { return GetSize(); }
    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }

    // Whole-count transfers: throw EReadError "Error reading from stream" or
    // EWriteError "Error writing to stream" on a short transfer.
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);

    // Copies count bytes from source (all of it from its start when count is 0);
    // answers the number of bytes copied.
    int64_t CopyFrom(TStream& source, int64_t count);

    // Reads everything from the current position to the end.
    QByteArray ReadAll();

protected:
    TStream() = default;
};

// A stream over a byte buffer that it owns.  Writing past the end grows it.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(QByteArray data) : data_(std::move(data)) {}

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t GetSize() override { return data_.size(); }
    void SetSize(int64_t newSize) override;

    const QByteArray& Data() const { return data_; }
    QByteArray TakeData();
    void Clear();
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName);

private:
    QByteArray data_;
    int64_t pos_ = 0;
};

enum class TFileMode { fmOpenRead, fmCreate, fmOpenReadWrite };

// A stream over a file on disk.
class TFileStream : public TStream {
public:
    TFileStream(const QString& fileName, TFileMode mode);

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t GetSize() override { return file_.size(); }
    void SetSize(int64_t newSize) override;

    const QString& FileName() const { return fileName_; }

private:
    QString fileName_;
    QFile file_;
};

} // namespace vm
