#pragma once
// The server side of the session transport: it listens on the game port, answers scans on the
// discovery port, accepts or refuses clients, relays what a client addresses to another client or
// to everybody, runs the start-of-session barrier and watches every client's liveness. Everything
// goes out from the game socket. A joiner holds no slot, takes none from another and is not even
// refused before it has shown that it receives at the address it names: it sends back a value that
// a keyed hash of that address gave, which the server sent there and keeps no record of.
#include "net/CNetIPBase.h"
#include "platform/net/NetSecret.h"

class CNetIPServer : public CNetIPBase {
 public:
  explicit CNetIPServer(NetSession& session);
  ~CNetIPServer() override;

  int IsServer() const override { return 1; }
  int QueueReceived(const NetHeader& header, const uint8_t* data) override;
  int SendRaw(const uint8_t* data, NetHeader header, const pnet::Address* address) override;
  int RecvRaw(uint8_t* buffer, pnet::Address* from) override;
  // Codes: 0 nothing, 1 a player left, 2 clients lost (out.lost), 4 a client connected, 8 the
  // session became established (or no other player is left after a host change).
  int Poll(NetPollOut* out) override;

  // Binds the game and discovery ports and starts accepting clients: 1, or 0 when already
  // listening or a socket fails.
  int Listen();
  // The slot for a client's address: its old slot when the address is stored, else the lowest
  // free one; -1 when the session is full. *renewed: a new socket took over a stored slot, whose
  // sequences start again (OnConnect lets it only once the slot's socket has gone quiet).
  int AddPlayer(const pnet::Address& address, bool* renewed = nullptr);
  // The header alone (acknowledgements): to the connected slot, else to the slot's peer address.
  int SendHeader(const NetHeader& header);
  void RemovePlayer(int slot);
  void CloseAllPlayers();
  void Shutdown();
  uint32_t PlayerAddress(int slot) const;
  // After a host change: tells every remembered peer to reconnect here.
  void SendForceConnect();
  void DropPlayer(int slot);
  // Data (kind 3) and room data (kind 16) to a slot or to everybody (1000); sender 10000 means
  // the server's own player. The bytes sent (the smallest over the copies of a 1000 send, 65000
  // when no one is connected), or -1.
  int SendData(const uint8_t* data, int length, int destination, int sender);
  int SendRoomData(const uint8_t* data, int length, int destination, int sender);
  void SendDisconnectNotice(int slot, int flag);
  void SendServerLeft();
  // Sends SESSIONINFO to every client; with one player the next Poll establishes alone.
  void StartSession(int playerCount);
  // After a host change: waits up to 10 time units for the clients to reconnect.
  void WaitForReconnects();
  // The next message in order from some slot: its length, the sender slot in *sender; -1 none.
  int TakeMessage(uint8_t* buffer, int capacity, int* sender);
  // Whether the slot (*sender) has a message; 1001 asks for any slot and returns it in *sender.
  bool HasMessage(int* sender);
  // Reports the server's own player through CB_PlayerName.
  void RegisterHostPlayer();
  void SetRefuseConnections(bool on) { refuse_ = on; }

  bool IsListening() const { return listening_; }
  bool IsEstablished() const { return established_; }
  int ConnectedCount() const { return connectedCount_; }
  bool IsConnected(int slot) const { return slot >= 0 && slot < kNetClientSlots && slots_[slot].connected; }
  // The game socket's address (tests).
  pnet::Address GameAddress() const;

 protected:
  bool PingAllowed(int slot, bool completing) const override;
  GateResult Gate(const uint8_t* bytes, int n, const pnet::Address& from) override;

 private:
  struct Slot {
    uint32_t deliveredUpTo = 0;
    uint32_t relayedUpTo = 0;  // relays go out in the sender's order, whatever order they came in
    uint32_t nextDataId = 1;
    uint32_t nextRoomId = 1;
    bool connected = false;
    bool removed = false;
    bool lost = false;
    bool hasAddress = false;
    pnet::Address address;
    bool hasReady = false;
    ReceivedDatagram ready;
    // Connected to the client on the game port: its datagrams have a receive buffer of their
    // own, which nothing sent to the game socket by others can fill. -1 none.
    int socket = -1;
    // The last datagram of any kind from the slot's address (or the slot's giving).
    uint32_t heardAt = 0;
  };
  // The slot's own socket for its client's current address (again after a new one).
  void OpenSlotSocket(int slot);
  void CloseSlotSocket(int slot);

  // Whether a FORCECON to this peer of the previous session waits for its answer.
  bool AwaitsForceConnectAnswer(uint32_t ip) const;
  // Whether a datagram may speak for the slot in its sender field (from the slot's whole address).
  bool Admit(const NetHeader& h, const pnet::Address& from);
  int Handle(const NetHeader& h, const uint8_t* raw, int size, const pnet::Address& from, NetPollOut* out,
             bool* endPoll);
  int OnConnect(const NetHeader& h, const uint8_t* data, const pnet::Address& from, NetPollOut* out);
  void Refuse(const pnet::Address& to, uint32_t reason);
  // The value that a sender at this address sends back in its request, of one window of time.
  uint64_t AddressValue(const pnet::Address& address, uint32_t window) const;
  // Whether a whole request carries the value of its sender's address (of this window or the last).
  bool ShowsAddress(const uint8_t* data, int length, const pnet::Address& from) const;
  // The answer to a request that has not shown its address: the value to send back, no longer
  // than the request and kept nowhere here.
  void AskToShowAddress(const pnet::Address& to);
  // Whether a request from another socket at a slot's IP waits: the slot moves to a new socket
  // (a new instance of the game there) only once the slot's own socket has gone quiet.
  bool SlotStillSpeaks(const pnet::Address& from);
  // The connected slot that has exactly this address (the same client socket); -1 none.
  int SlotAt(const pnet::Address& address) const;
  bool HoldsSlot(const pnet::Address& address) const { return SlotAt(address) >= 0; }
  // Data to an address that has no slot (a refusal, a request to show the address, the answer
  // to a dummy).
  void SendToAddress(uint32_t kind, const uint8_t* data, int length, const pnet::Address& to);
  void OnAck(const NetHeader& h);
  void OnData(const NetHeader& h, const uint8_t* data);
  int OnDisconnect(const NetHeader& h, NetPollOut* out);
  void OnSyn(const NetHeader& h);
  int OnReady(const NetHeader& h, int slot);
  void Acknowledge(const NetHeader& h);
  int SendCopy(uint32_t kind, const uint8_t* data, int length, int destination, int sender);
  void SendSessionInfo();
  // The records of every other participant to one connected slot.
  void SendSessionInfoTo(int slot);
  void CompleteReady();
  void Establish();
  bool CheckTimeouts() override;
  int OnTimeouts(NetPollOut* out) override;
  // After a lost client: the running barrier counts it.
  void CountLostInBarrier();
  void ServeDiscovery();
  void ScanReady();
  // Relays the sender's datagrams that follow the last relayed one without a gap.
  void RelayInOrder(int sender);
  void Drain(int socket);
  bool FreshTables() const;
  bool ListedInNetIds(int id) const;
  int PreviousIdOf(int slot) const;

  Slot slots_[kNetClientSlots];
  int connectedCount_ = 0;
  bool waiting_ = false;  // for reconnecting clients after a host change
  uint32_t formingStart_ = 0;
  bool established_ = false;
  bool refuse_ = false;
  bool injected_ = false;
  NetHeader injectedHeader_;
  bool listening_ = false;
  int gameSocket_ = -1;
  int discoverySocket_ = -1;
  // Which socket RecvRaw reads: the slots' own sockets in order, then the game socket.
  int recvCursor_ = 0;
  // The key of the values that joiners send back; new for every server.
  uint8_t secret_[pnet::kSecretSize];
};
