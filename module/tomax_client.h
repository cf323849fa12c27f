#pragma once

#include "module/cmcomlink.h"
#include "module/tomaxtypes.h"

#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace tomaxtext {
class WholeFile;
}

// Client of the logger module's configuration protocol: the transport (the
// serial link, or a module configuration file standing in for the module),
// the module's parameter memory as an image, the description tables and a
// queue of streamed values. Results are the return codes below; nothing throws.
class ToMaX_Client
{
public:
    enum Transport { TRANSPORT_SERIAL = 0, TRANSPORT_IMAGE_FILE = 1 };
    static constexpr int IMAGE_BYTES = 8192;
    static constexpr int QUEUE_SLOTS = 8192;
    static constexpr int MAX_PARAMETERS = 2048;
    static constexpr int MAX_CONSTANTS = 2048;
    static constexpr int MAX_COMMANDS = 2048;
    static constexpr int MAX_GROUPS = 20;

    // Last-error words: operation in bits 24-31, case in 16-23.
    enum LastErrorWord : int {
        ERR_CONNECT_OPEN = 0x01010000,
        ERR_CONNECT_NOT_ACK = 0x01020000,
        ERR_CONNECT_NO_ACK = 0x01030000,
        ERR_CONNECT_WRITER = 0x01040000,
        ERR_SIGNATURE_NOT_CONNECTED = 0x02010000,
        ERR_SIGNATURE_CHECKSUM = 0x02020000,
        ERR_SIGNATURE_TIMEOUT = 0x02030000,
        ERR_DESCRIPTION_OPEN = 0x03010000,
        ERR_GROUP_INDEX = 0x04010000,
        ERR_PARAMETER_INDEX = 0x05010000,
        ERR_WRITE_TOO_LONG = 0x06010000,
        ERR_WRITE_NOT_CONNECTED = 0x06020000,
        ERR_WRITE_TIMEOUT = 0x06030000,
        ERR_WRITE_REFUSED = 0x06040000,
        ERR_READ_NOT_CONNECTED = 0x07010000,
        ERR_READ_CHECKSUM = 0x07020000,
    };

    // The protocol's time limits. Whole seconds of the monotonic clock, so a
    // limit of N lasts N to N+1 s; the pause is the module's time to answer.
    struct Timing
    {
        int helloSeconds = 5;
        int answerSeconds = 5;
        int memorySeconds = 1;
        int answerPauseMs = 100;
        // After a resent request the line must stay quiet this long before
        // the next request, so no late answer is taken for a later request.
        int quietMs = 30;
    };
    // What a new client starts with (tests shorten the limits).
    static Timing defaultTiming();
    static void setDefaultTiming(const Timing &timing);
    Timing Timeouts;

    ToMaX_Client();
    virtual ~ToMaX_Client();
    // Holds a link with a thread and a lock: never copied.
    ToMaX_Client(const ToMaX_Client &) = delete;
    ToMaX_Client &operator=(const ToMaX_Client &) = delete;

    int Connect(int port);
    int Close();
    int GetSignature();
    int CheckSignature();
    int SendCommand(int index);
    int SendCommand(const char *name);
    int SendCommandCode(int code);
    int SaveSDCard();
    int Listen(int port);

    int Value_Put(long identifier, char *data);
    int Value_Get(long *identifier, char *data);
    int Value_Get_NOE();
    int Value_Get_Percentage();
    void Value_Notify_Error();
    unsigned Value_Get_Errors();
    int Value_Flush();

    void SetTimeout(qint64 *deadline, int seconds);
    int Timeout(qint64 deadline);

    // The first command of this name, or -1.
    int GetCmdIndex(const char *name);

    // Description file: 0, or 4 when it cannot be opened. articleMode writes
    // the comment blocks into "ART_%04d.txt" in the current folder, each
    // file whole. logLevel is taken for the callers' sake: no log is written.
    int Read_Desc_File(const wchar_t *path, int articleMode, int logLevel);
    static const char *GetTypeStr(int code);

    // Parameter access. Texts live in process-wide buffers, valid until the
    // next call of the same operation.
    int GetParIndex(const char *groupName, const char *parameterName);
    const char *GetParValueStr(int index);
    const char *GetParValueStr(const char *groupName, const char *parameterName);
    int SetParValue(int index, const char *text);
    int SetParValue(const char *groupName, const char *parameterName, const char *text);
    const char *GetParTypeStr(int index);
    const char *GetParMinStr(int index);
    const char *GetParMaxStr(int index);
    int GetParConstCnt(int index);
    const char *GetParConstNameStr(int index, int number);
    const char *GetParConstValueStr(int index, int number);
    int GetParHelpLineCnt(int index);
    const char *GetParHelpLineStr(int index, int line);
    static const char *GetValueStr(int type, TM_VALUE value);
    static TM_VALUE SetValue(int type, const char *text);
    static int CheckValueMinMax(int type, TM_VALUE &value, TM_VALUE minimum, TM_VALUE maximum);

    // Report, reference and parameter-group files.
    int CreateReportFile(const char *path);
    int CreateReferenceFile(const char *path);
    int SaveParameterGroup(int group, const wchar_t *path);
    int LoadParameterGroup(int group, const wchar_t *path);

    // Assembles value frames from the bytes of a listening link.
    static void listenCallback(void *client, int byte);

    // Set by the user before Connect.
    FILE *ImageFile = nullptr;
    char ImageFilePath[4096] = {}; // PATH_MAX
    unsigned Transport = TRANSPORT_SERIAL;

    int LastError = 0;
    int ArticleCounter = 0;
    std::atomic<unsigned> FramesReceived{0};
    unsigned SignatureRead = 0;
    unsigned AcceptanceMask = 0;
    unsigned AcceptanceValue = 0;
    unsigned DescriptionSignature = 0;
    // The last description held more than the tables take; parts were left out.
    int DescriptionCut = 0;
    int ReversedByteOrder = 0;
    unsigned Connected = 0;
    unsigned Listening = 0;

    // Description tables (filled by the description reader).
    TM_PARAMETER_TYPE Parameters[MAX_PARAMETERS] = {};
    int ParameterCount = 0;
    TM_CONSTANT_TYPE Constants[MAX_CONSTANTS] = {};
    int ConstantCount = 0;
    TM_COMMAND_TYPE Commands[MAX_COMMANDS] = {};
    int CommandCount = 0;
    char GroupNames[MAX_GROUPS][255] = {};
    int GroupCount = 0;
    int UserLevels[10] = {};

    CMComLink Link;

    unsigned ImageCursor = 0;
    // Bytes of the image covered by parameters.
    unsigned ImageSize = 0;
    unsigned char Image[IMAGE_BYTES] = {};
    int Target = 0;
    int BaudRate = 115200;

private:
    friend struct ToMaX_ClientProbe;

    int ReadMem(unsigned address, int length);
    int WriteMem(unsigned address, int length);

    // Description reader.
    int ParseParLine(char *line);
    int ParseRemLine(char *line);
    int Add_New_Par();
    int AddParameter(TM_PARAMETER_TYPE *parameter);
    int Set_New_Par_Min_Max(float minimum, float maximum);
    int SetKonstVal(int constant, float value);
    // The article file of that number is written from here on; the one
    // before is put in place.
    void OpenArtikelFile(int number);
    void CloseArtikelFile();
    void ReadDefine(char *line, int articleMode, bool *stop);
    struct DescriptionReading;
    void ResetDescription(int articleMode);
    void ReadUserLevel(const char *line, int *userLevel);
    void OpenDescGroup(DescriptionReading &r);
    void ReadDescTopLine(DescriptionReading &r, char *line);
    void ReadDescGroupLine(DescriptionReading &r, char *line);
    void ReadDescCommentLine(DescriptionReading &r, const char *line);
    // Text to value: false (value untouched) when the text holds no number.
    static bool ParseValue(int type, const char *text, TM_VALUE *value);
    TM_VALUE ImageValue(const TM_PARAMETER_TYPE &p) const;
    void StoreImageValue(const TM_PARAMETER_TYPE &p, TM_VALUE value);

    // Serial helpers.
    void SendFrame(const unsigned char *frame, int length);
    // Empties what the module sent before a new request.
    void StartRequest();
    // 1 and the next byte from the module, 0 while none is there, -1 when
    // the serial link went down.
    int TakeByte(unsigned char *byte);
    // The next byte from the module; false once the deadline passed or the
    // serial link went down.
    bool AwaitByte(qint64 deadline, unsigned char *byte);
    // Waits until the module has been quiet for Timeouts.quietMs (at most
    // a second), then empties the input; gives what it took.
    std::string SettleLine();
    // The last request did not end in a whole answer.
    bool m_unsettled = false;
    int WaitForWriter();
    int SerialSignature(unsigned *signature, bool *checksumWrong, bool pause);
    int ImageSignature(unsigned *signature, int positionFails, int shortRead);
    int WaitForCommandAnswer();
    void ResetQueue();

    // Parse state of the description reader.
    TM_PARAMETER_TYPE m_newPar = {};
    int m_newParPending = 0;
    int m_newParDimCount = 0;
    int m_newParDims[5] = {};
    int m_groupIndex = -1;
    std::FILE *m_articleFile = nullptr; // m_article's text, or nullptr
    std::unique_ptr<tomaxtext::WholeFile> m_article;
    std::string m_articleName;

    // The open image file passed the header check; nothing is written into
    // a file that did not.
    bool m_imageFileVerified = false;

    std::mutex m_queueLock;
    long m_queueIds[QUEUE_SLOTS] = {};
    char m_queueData[QUEUE_SLOTS][8] = {};
    int m_queueWrite = 0;
    int m_queueRead = QUEUE_SLOTS - 1;
    int m_queueCount = 0;
    std::atomic<unsigned> m_queueErrors{0};

    // Value-frame assembler of the listening link (reader thread only).
    int m_listenState = 0;
    unsigned char m_listenId = 0;
    unsigned char m_listenData[8] = {};
    int m_listenCount = 0;
    unsigned char m_listenSum = 0;
};
