#pragma once
// Everything the programs use from the shared network library.
#include "netlib/address.h"
#include "netlib/checksum.h"
#include "netlib/datagram.h"
#include "netlib/deadline.h"
#include "netlib/netconfig.h"
#include "netlib/netsocket.h"
#include "netlib/resolve.h"
#include "netlib/session.h"
#include "netlib/settings.h"
#include "netlib/stream.h"
#include "netlib/text.h"
