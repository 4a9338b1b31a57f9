// Files: byte sources for the readers of untrusted files, UTF-8 paths, and
// writing whole or not at all.
#pragma once

#include "model/AtomicWrite.h"
#include "model/ByteSource.h"
#include "model/Utf8Path.h"
