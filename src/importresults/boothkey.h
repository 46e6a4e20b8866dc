// The booth key of the election tables from the forms the published files
// give a booth: its type letter (B basic, C contiguous, E extraordinary, S
// special, M counting table), its number within the type and, for an
// extraordinary booth, its contiguous number; or all of it as one text
// ("B", "C2", "E1C1", "S01", "Contigua 2").
//
// The key is 16 bits, high byte H and low byte L: B is 0, contiguous n is
// n, special n is 0x100 + n - 1, extraordinary n with contiguous m is
// (n + 1) * 0x100 + m, counting table n is 0xFF00 + n - 1.
//
// Failure: std::nullopt for a type, number or text outside these forms;
// the caller names the line and column.
#pragma once

#include <QString>

#include <optional>

namespace vm {

// The type letter of a type text: "B", "Básica", "contigua" -> B, C, ...
std::optional<QChar> BoothTypeLetter(const QString& text);
std::optional<int> BoothKey(QChar type, int number, int contiguous);
std::optional<int> BoothKeyFromText(const QString& text);
// The type letter of a key, for counting booths by type.
QChar BoothKeyType(int key);
// The parts of a key as the national files write them.
void BoothKeyParts(int key, QChar& type, int& number, int& contiguous);
// "S1", "E2C1": the compact text, for reports.
QString BoothKeyText(int key);

} // namespace vm
