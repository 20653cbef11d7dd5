/*
 * Defines the one Ftp record shared by code that names it.
 */
#include "ftp/ftp_session.h"

FtpSession Ftp;
