#pragma once

#include <QByteArray>
#include <QString>

// The detached Ed25519 signature of an update over the whole file, checked
// against the release key built into the program (the test key with the
// update download's test backend).
bool UpdateSignatureValid(const QString& file, const QByteArray& signature, QString* why);
