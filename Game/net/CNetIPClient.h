#pragma once
// The client side of the session transport: discovery, the connection to a server, the session
// barrier, delivery of what the server sends or relays in id order, the ping that keeps the server
// informed, and the client's half of a host change (probing the peers ahead of it in the takeover
// order, reconnecting when the new server calls). It shows the server that it receives at its
// address by sending back the value the server sent there, and lists only the servers whose scan
// replies carry back the value of its own scan.
#include <vector>

#include "net/CNetIPBase.h"

class CNetIPClient : public CNetIPBase {
 public:
  explicit CNetIPClient(NetSession& session);
  ~CNetIPClient() override;

  int IsServer() const override { return 0; }
  int QueueReceived(const NetHeader& header, const uint8_t* data) override;
  int SendRaw(const uint8_t* data, NetHeader header, const pnet::Address* address) override;
  int RecvRaw(uint8_t* buffer, pnet::Address* from) override;
  // Codes: 0 nothing, 1 a player left, 2 the connection to the server is lost, 3 refused (out.slot
  // 0xABCABCFF: another session's tag, 0xABCABCFE: the join check), 5 connected (out.slot the
  // slot), 6 the connection attempt timed out, 7 the server player left, 8 the session became
  // established, 9 this client must take over as server.
  int Poll(NetPollOut* out) override;

  int SendHeader(const NetHeader& header);
  void Reset();
  // Asks the server at ip to connect: 1 when the request went out.
  int Connect(uint32_t ip);
  void Shutdown();
  // Sends a scan with a value of its own to the discovery target: 1 when it went out.
  int ScanForServers();
  // The servers that answered the last scan, each once; null after the last.
  const NetFoundServer* NextFoundServer();
  int ConnectToFound(const NetFoundServer& server) { return Connect(server.ip); }
  // After the server was lost, in a client rebuilt with its old session id: binds the game port
  // and probes every peer ahead of it in the previous session's takeover order.
  void OnServerDown();
  void ClearPlayer(int slot);
  // Asks the server at ip for its own address (CB_Dummy gets the answer).
  int SendDummy(uint32_t ip);
  // Data (kind 3) and room data (kind 16) to a slot, the server (7) or everybody (1000).
  int SendData(const uint8_t* data, int length, int destination);
  int SendRoomData(const uint8_t* data, int length, int destination);
  void SendLeave();
  // The next message in id order: its length and first sender; -1 when it has not arrived yet.
  int TakeMessage(uint8_t* buffer, int capacity, int* sender);
  bool HasMessage();
  // The local tick count plus the offset to the server's clock.
  uint32_t GetSessionTime() const { return Now() + uint32_t(clockOffset_); }
  int32_t ClockOffset() const { return clockOffset_; }
  bool IsConnected() const { return connected_; }
  int ServCrOrder() const { return servCrOrder_; }
  void SetServCrOrder(int order) { servCrOrder_ = order; }
  void SetJoinCredentials(uint32_t a, uint32_t b, uint32_t c) {
    join_[0] = a;
    join_[1] = b;
    join_[2] = c;
  }
  // The game socket's address (tests).
  pnet::Address GameAddress() const;

 protected:
  bool PingAllowed(int slot, bool completing) const override;
  GateResult Gate(const uint8_t* bytes, int n, const pnet::Address& from) override;

 private:
  // Servers one scan lists at most.
  static constexpr size_t kMaxFoundServers = 64;
  struct ConnectSend {
    uint32_t tick;
    uint32_t id;
  };
  bool Admit(const NetHeader& h, const pnet::Address& from);
  // The server by its whole address, the game port of its IP: it sends everything from there.
  bool FromServer(const pnet::Address& from) const { return hasServer_ && from == serverAddress_; }
  // The answer to SendDummy comes from the game port of the address asked.
  bool DummyAnswer(const pnet::Address& from) const {
    return dummyTarget_ && from == pnet::Address{dummyTarget_, kNetGamePort};
  }
  int Handle(const NetHeader& h, const uint8_t* raw, int size, const pnet::Address& from, NetPollOut* out,
             bool* endPoll);
  // Lists the scan replies that wait on the discovery socket.
  void ReadScanSocket();
  // The discovery port is open only from a scan until the next connection attempt.
  void CloseScanSocket();
  int OnConnAck(const NetHeader& h, const uint8_t* data, NetPollOut* out);
  int OnConnRef(const NetHeader& h, const uint8_t* data, NetPollOut* out);
  // The server asks for the request again with the value of this client's address: it goes at once.
  void ShowAddress(const NetHeader& h, const uint8_t* data);
  void OnData(const NetHeader& h, const uint8_t* data);
  void OnAck(const NetHeader& h);
  int OnDisconnect(const NetHeader& h, const uint8_t* data, NetPollOut* out);
  int OnServerLeft(const NetHeader& h, NetPollOut* out);
  void OnSessionInfo(const NetHeader& h, const uint8_t* data);
  // Once connected and every other participant is known: READY, and the wait for the server's.
  void SendReadyWhenComplete();
  int OnReady(const NetHeader& h);
  void OnPing(const NetHeader& h, const pnet::Address& from);
  void OnForceConnect(const NetHeader& h, const uint8_t* data, const pnet::Address& from);
  void OnDummy(const NetHeader& h, const uint8_t* data);
  void Acknowledge(const NetHeader& h, int sender);
  void SendPing();
  void Establish();
  bool CheckTimeouts() override;
  // What a check that reported true means: 9, 6 or 2.
  int OnTimeouts(NetPollOut* out) override;
  bool GiveUp(const QueuedDatagram& q);
  void Resend(QueuedDatagram* q, uint32_t now);
  void CloseGameSocket();
  // A socket on the game socket's port connected to the server: the server's datagrams have a
  // receive buffer of their own, which nothing sent by others can fill.
  void OpenServerSocket();

  pnet::Address serverAddress_;
  bool hasServer_ = false;
  int gameSocket_ = -1;
  int serverSocket_ = -1;
  int recvCursor_ = 0;  // RecvRaw reads the server's socket, then the game socket
  int scanSocket_ = -1;
  bool connected_ = false;
  uint32_t nextPingId_ = 1;
  int64_t pingAwaiting_ = -1;
  uint32_t nextId_ = 1;
  uint32_t deliveredUpTo_ = 0;
  uint32_t nextRoomId_ = 1;
  int32_t clockOffset_ = 0;
  int servCrOrder_ = -1;
  int64_t probeId_[kNetClientSlots];
  uint8_t noBetterCandidateAnswered_ = 0;
  uint8_t takeoverAllowed_ = 0;
  uint32_t join_[3] = {};
  std::vector<ConnectSend> connectSends_;
  uint32_t connectId_ = 1;
  std::vector<NetFoundServer> foundServers_;
  size_t foundCursor_ = 0;
  // The value of the last scan, which its replies carry back; none before the first scan.
  uint8_t scanValue_[kNetEchoSize] = {};
  bool scanned_ = false;
  uint32_t dummyTarget_ = 0;
  uint32_t waitStart_ = 0;
  // A SESSIONINFO was handled in this connection attempt (its player count is the session's).
  bool sessionInfoCame_ = false;
};
