// CCITTG4Dec: decoder of one CCITT Group 4 (ITU-T T.6) strip of a bi-level image.
//
// The strip is coded as TIFF Compression 4 codes it: two-dimensional coding of every line
// against the previous one, the first line against an imaginary all-white line, bits most
// significant first, 0 white and 1 black, no EOL codes and no byte alignment of lines, EOFB at
// the end. Lines come out top line first.
//
// The class is a base class. A derived class overrides ReadData to feed the coded bytes and
// PutChanges (or PutLine) to take every decoded line, prepares its input and calls Decode.
#pragma once

#include <cstdint>

class CCITTG4Dec {
public:
    // How the last Decode ended.
    enum class Status : int32_t {
        NotRun = 0,    // Decode has not run yet
        EndOfBlock,    // EOFB (a code of six 0 bits) at the start of a line
        RowsDone,      // `rows` lines were delivered and no EOFB follows them
        Exhausted,     // the input ended before EOFB and before `rows` lines
        Corrupt,       // a code or a position that no valid strip holds
        Stopped,       // PutLine or PutChanges answered false
        NoMemory,      // a buffer could not be allocated
        BadArguments,  // width not in 1 ... kMaxWidth
    };

    // Widest line the decoder takes, in pixels.
    static constexpr int32_t kMaxWidth = 1 << 24;
    // Size of every ReadData request, in bytes.
    static constexpr int kReadSize = 1024;

    CCITTG4Dec();
    CCITTG4Dec(const CCITTG4Dec&) = delete;
    CCITTG4Dec& operator=(const CCITTG4Dec&) = delete;

    // Fills `buffer` (room for `capacity` bytes, always kReadSize) with the next coded bytes and
    // returns their count. 0 (or less) means the input is exhausted: it is not called again in
    // this Decode. Default: 0.
    virtual int ReadData(uint8_t* buffer, int capacity);

    // Takes one painted line: (width + 7) / 8 bytes, pixel x in bit 7 - (x mod 8) of byte
    // x / 8, set for black; the bits after the last pixel are 0. false stops the decoding.
    // Called when Decode runs with deliverChanges 0. Default: true.
    virtual bool PutLine(const uint8_t* line, int32_t width);

    // Takes one line as its colour changes: `count` positions in ascending order, the first a
    // change from white to black, then alternating; a change at p means pixel p is the first
    // of the new colour, a change equal to width stands for the end of the line (so a line may
    // end with one or two changes equal to width, and the count may be odd). An all-white line
    // has the single change width. false stops the decoding. Called when Decode runs with
    // deliverChanges nonzero. Default: true.
    virtual bool PutChanges(const int32_t* changes, int32_t count);

    // Decodes one strip of lines of `width` pixels, at most `rows` lines, from what ReadData
    // delivers, and hands each line to PutChanges (deliverChanges nonzero) or PutLine (0).
    // The lines delivered stand whatever happens later; a line that is not complete when the
    // strip ends (exhausted, corrupt, EOFB inside the line) is not delivered.
    // Returns (width / 8) * rows (limited to INT32_MAX, 0 for rows <= 0) when the decoder ran,
    // however many lines it delivered, and 0 when width is out of range or a buffer could not
    // be allocated. This value says nothing about the strip: LinesDelivered and LastStatus do.
    int Decode(int32_t width, int32_t rows, uint32_t deliverChanges);

    // Lines handed to PutLine or PutChanges by the last Decode (the line refused by a false
    // answer included).
    int32_t LinesDelivered() const { return lines_; }
    // How the last Decode ended.
    Status LastStatus() const { return status_; }

protected:
    // Not virtual: the class is a base, never deleted through a pointer to it.
    ~CCITTG4Dec();

private:
    int FetchInput();
    Status Run(int32_t width, int32_t rows, bool deliverChanges);

    int32_t lines_;
    Status status_;
    uint8_t input_[kReadSize];
};
