/*
 * hedlink: the headset link library.
 *
 * Turns the byte stream of the EEG headset (from a serial port, or from a file of bytes recorded
 * earlier) into a table of the latest decoded values. Everything goes through the sixteen HL_
 * functions below; each takes a connection id, a slot number 0..127 of the library's connection
 * table.
 *
 * CONTRACT
 *
 * Return codes
 *   Every function that returns an int returns 0 (or a count) on success and a small negative code
 *   on failure. The codes differ per function:
 *
 *   HL_GetVersion          always 2
 *   HL_GetNewConnectionId  new id 0..127 (lowest free slot); -1 all 128 slots in use; -2 out of memory
 *   HL_SetStreamLog        0; -1 invalid id; -2 the file cannot be opened (logging stays off)
 *   HL_SetDataLog          0; -1 invalid id; -2 the file cannot be opened (logging stays off)
 *   HL_WriteStreamLog      0; -1 invalid id; -2 no stream log open
 *   HL_WriteDataLog        0; -1 invalid id; -2 no data log open
 *   HL_Connect             0; -1 invalid id; -2 cannot open; -3 baud rate refused (the port stays open
 *                          at 9600 baud); -4 format refused (nothing is opened)
 *   HL_ReadPackets         number of good packets; -1 invalid id; -2 no byte was waiting;
 *                          -3 read error, end of the file source, or nothing connected
 *   HL_GetValueStatus      1 if the type was stored since its flag was last cleared, else 0
 *   HL_GetValue            the latest value of the type (0.0 if never stored); clears its flag
 *   HL_SendByte            0; -1 invalid id; -2 a file source is open; -3 not sent
 *   HL_SetBaudrate         0; -1 invalid id; -2 rate not supported; -3 port refused it;
 *                          -4 a file source is open
 *   HL_SetDataFormat       0; -1 invalid id; -2 format refused
 *   HL_EnableAutoRead      0; -1 invalid id; -2 the ticker thread could not be started;
 *                          -3 the ticker could not be stopped
 *
 *   An invalid id is one outside 0..127 or naming an empty slot. HL_Disconnect and
 *   HL_FreeConnection ignore it. HL_GetValueStatus and HL_GetValue treat a bad id or a data type
 *   outside 0..48 as fatal: they print
 *     "ERROR: Invalid connectionId to HL_GetValue(): <id>" or
 *     "ERROR: Invalid dataType to HL_GetValue(): <type>"
 *   on standard error and end the process with exit status 1.
 *
 *   Supported baud rates: 1200, 2400, 4800, 9600, 57600, 115200.
 *
 * Port names (HL_Connect with HL_SOURCE_SERIAL)
 *   On Windows (hedlink.dll) the name goes to the system as given, normally "\\.\COMn"; the port
 *   is opened without sharing, so one that another program holds open cannot be connected.
 *   On Linux a name beginning with '/' is a device path opened as given. "\\.\COMn" and "COMn" are looked
 *   up in the port map: the entry "ports/COMn" of the current directory if there is one (normally
 *   a symbolic link to a device), otherwise the n-th serial device of the system (Bluetooth
 *   /dev/rfcomm*, then /dev/ttyUSB*, /dev/ttyACM*, then on-board /dev/ttyS* with hardware behind
 *   them). Any other name is a path relative to the current directory. A port is opened
 *   exclusively: one that another program holds open cannot be connected.
 *
 * Descriptors (HL_Connect with HL_SOURCE_SERIAL and the name "fd:N", Linux only)
 *   "fd:N" (N in decimal digits, no sign) takes descriptor N of the calling process: an already
 *   connected stream socket (a Bluetooth RFCOMM socket, for one) or a terminal. The library reads
 *   and writes its own duplicate (close-on-exec); the caller keeps N and closes it when it likes.
 *   A terminal gets the line settings a port by name gets (not the exclusive lock). A socket has no
 *   line: the supported baud rates succeed without effect (19200 still gives -3 from HL_Connect
 *   and -2 from HL_SetBaudrate), no line-condition lines are written, HL_SendByte sends on the
 *   socket, and a peer that closed or reset the link makes HL_ReadPackets return -3 as a lost port
 *   does. Parser, decoder, logs and auto-read are the same as for a port. HL_Connect gives -2 for
 *   "fd:" followed by anything but a number naming an open socket of the stream kind that is
 *   connected, or a terminal. The Windows build refuses every "fd:" name with -2.
 *
 * Threads
 *   The connection table may be used from several threads: ids are handed out and freed under a
 *   lock. Calls on one connection may also come from several threads, with one exception:
 *   HL_FreeConnection must not overlap any other call on the same id. Calls that read or change a
 *   connection's source, logs or parser are serialised per connection; HL_GetValue and
 *   HL_GetValueStatus never wait. With auto-read on, a ticker thread calls HL_ReadPackets(id, -1)
 *   every millisecond, so values and flags change under a caller that reads them, and every tick
 *   clears all flags first. Stopping auto-read (HL_EnableAutoRead(id, 0), HL_Disconnect,
 *   HL_FreeConnection) waits for a running tick to finish. Free every connection before the
 *   library is unloaded.
 *
 * Ownership
 *   The library owns every connection from HL_GetNewConnectionId to HL_FreeConnection, together
 *   with its port, file source and log files. Strings passed in are only read during the call and
 *   are copied where kept. Nothing the library returns needs to be freed by the caller.
 *
 * Logs
 *   The stream log holds every received byte as " %02X", one line per HL_ReadPackets call that
 *   received bytes, opened by "\n<seconds since 1970 UTC with three decimals>: ". The data log holds
 *   one line per decoded row of a good packet: "<seconds>: [<code>] <values>". Both are plain text
 *   files, created or truncated when set; HL_Disconnect leaves them open.
 */
#ifndef HEDLINK_H
#define HEDLINK_H

#if defined(_WIN32)
/* hedlink.dll's export table is its .def file; callers link its import library. */
#define HL_EXPORT
#elif defined(__GNUC__)
#define HL_EXPORT __attribute__((visibility("default")))
#else
#define HL_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Format codes taken by HL_Connect and HL_SetDataFormat. Any other value is refused. */
#define HL_SOURCE_SERIAL 0 /* packets come from the serial port named in HL_Connect */
#define HL_SOURCE_FILE 2   /* packets come from the file named in HL_Connect */

/* Data types: the index taken by HL_GetValue and HL_GetValueStatus. Types 37, 38 and 43 are
 * never filled and stay 0.0. */
#define HL_VAL_ROW01 0       /* row 0x01: byte / 128 */
#define HL_VAL_POOR_SIGNAL 1 /* row 0x02 */
#define HL_VAL_ATTENTION 2   /* row 0x04 */
#define HL_VAL_MEDITATION 3  /* row 0x05 */
#define HL_VAL_RAW 4         /* raw sample: rows 0x80, 0x06; channel 1 of 0x90, 0xB0, 0xB1; 0xB2 */
#define HL_VAL_DELTA 5       /* band powers: values 1..8 of row 0x81 or 0x83 */
#define HL_VAL_THETA 6
#define HL_VAL_ALPHA1 7
#define HL_VAL_ALPHA2 8
#define HL_VAL_BETA1 9
#define HL_VAL_BETA2 10
#define HL_VAL_GAMMA1 11
#define HL_VAL_GAMMA2 12
#define HL_VAL_RAW_CH2 13 /* channels 2..7 of rows 0x90, 0xB0, 0xB1; 0xB2 second word */
#define HL_VAL_RAW_CH3 14
#define HL_VAL_RAW_CH4 15
#define HL_VAL_RAW_CH5 16
#define HL_VAL_RAW_CH6 17
#define HL_VAL_RAW_CH7 18
#define HL_VAL_CH1_BYTE 19 /* extra bytes of channels 1..7, row 0x90 */
#define HL_VAL_CH2_BYTE 20
#define HL_VAL_CH3_BYTE 21
#define HL_VAL_CH4_BYTE 22
#define HL_VAL_CH5_BYTE 23
#define HL_VAL_CH6_BYTE 24
#define HL_VAL_CH7_BYTE 25
#define HL_VAL_ROW91_A 26 /* words 1..3 of row 0x91 */
#define HL_VAL_ROW91_B 27
#define HL_VAL_ROW91_C 28
#define HL_VAL_ROW92 29
#define HL_VAL_ROW93 30
#define HL_VAL_ROW14 31
#define HL_VAL_ROW15 32
#define HL_VAL_ROW7F 33
#define HL_VAL_ROWA0_A 34 /* bytes 1 and 2 of row 0xA0 */
#define HL_VAL_ROWA0_B 35
#define HL_VAL_ROW1E 36
#define HL_VAL_ROWC0_A 39 /* unsigned words 1..3 of row 0xC0 */
#define HL_VAL_ROWC0_B 40
#define HL_VAL_ROWC0_C 41
#define HL_VAL_RAW_CH8 42 /* channel 8 of row 0xB1 */
#define HL_VAL_ROW13 44   /* row 0x13, and the leading byte of row 0xB1 */
#define HL_VAL_ROWB3_A 45 /* bytes 1 and 2 of row 0xB3 */
#define HL_VAL_ROWB3_B 46
#define HL_VAL_ROWB2_FIRST_A 47 /* words of the first 0xB2 row since the flags were cleared */
#define HL_VAL_ROWB2_FIRST_B 48
#define HL_VAL_COUNT 49 /* number of data types */

HL_EXPORT int HL_GetVersion(void);
HL_EXPORT int HL_GetNewConnectionId(void);
HL_EXPORT int HL_SetStreamLog(int connectionId, const char* fileName);
HL_EXPORT int HL_SetDataLog(int connectionId, const char* fileName);
HL_EXPORT int HL_WriteStreamLog(int connectionId, int insertTimestamp, const char* text);
HL_EXPORT int HL_WriteDataLog(int connectionId, int insertTimestamp, const char* text);
HL_EXPORT int HL_Connect(int connectionId, const char* portName, int baudRate, int format);
/* Reads until packetCount good packets have arrived; -1 reads everything waiting. Never waits. */
HL_EXPORT int HL_ReadPackets(int connectionId, int packetCount);
HL_EXPORT int HL_GetValueStatus(int connectionId, int dataType);
HL_EXPORT float HL_GetValue(int connectionId, int dataType);
HL_EXPORT int HL_SendByte(int connectionId, int byte);
HL_EXPORT int HL_SetBaudrate(int connectionId, int baudRate);
HL_EXPORT int HL_SetDataFormat(int connectionId, int format);
/* enable != 0 starts a 1 ms ticker calling HL_ReadPackets(id, -1); 0 stops it. */
HL_EXPORT int HL_EnableAutoRead(int connectionId, int enable);
HL_EXPORT void HL_Disconnect(int connectionId);
HL_EXPORT void HL_FreeConnection(int connectionId);

#ifdef __cplusplus
}
#endif

#endif /* HEDLINK_H */
