/* The three messages of an ordinary run as they reach standard output, every line feed already
 * written as CR LF: the handler message, the announcement, the handler message again. */
#ifndef BENCH_REFERENCE_MESSAGES_H
#define BENCH_REFERENCE_MESSAGES_H

#define BENCH_HANDLER_MESSAGE "\r\n\rIn velmor! \r\n(Taste druecken)\r\n\r\n\r"
#define BENCH_ANNOUNCEMENT "\r\n\rEreignis wird ausgeloest: \r\n(Taste druecken)\r\n\r\n"

/* The whole output of a run, in the order it is written: 37 + 51 + 37 = 125 bytes. */
#define BENCH_RUN_OUTPUT BENCH_HANDLER_MESSAGE BENCH_ANNOUNCEMENT BENCH_HANDLER_MESSAGE

#endif
