#pragma once
// A window that can hold the engine: the ebook windows and the game window.

class TChessEngineController;

class TChessEngineClient {
public:
    TChessEngineClient() = default;
    TChessEngineClient(const TChessEngineClient&) = delete;
    TChessEngineClient& operator=(const TChessEngineClient&) = delete;
    // A client that closes while it holds the engine is forgotten by the controller.
    virtual ~TChessEngineClient();

    // Called when another client takes the engine: the window stops analysing and shows
    // its Start Engine button again.
    virtual void StopChessEngineConversation() = 0;

private:
    friend class TChessEngineController;
    TChessEngineController* fHeldBy = nullptr;   // the controller whose client this is
};
