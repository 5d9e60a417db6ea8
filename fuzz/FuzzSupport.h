#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// What every target shares: a private temporary folder for the files an input becomes, the data
// folders pointed into it, and a way to stop at a broken property with the input's bytes shown.
namespace FuzzSupport {

// A folder of this process's own, created once; it ends with "/".
QString WorkFolder();
// Points the settings' data folders into the work folder and reads the shipped const.dat, so
// that code reading settings finds the program's own. Once per process.
void UseShippedSettings();
QByteArray Bytes(const uint8_t* data, size_t size);
// Aborts, which libFuzzer reports as a crash with the input saved, when bHolds is false.
void Require(bool bHolds, const char* strWhat);

}  // namespace FuzzSupport
