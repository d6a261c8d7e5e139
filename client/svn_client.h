// The SVNClient object: Subversion working-copy and repository operations for automation clients.
#pragma once

#include <atl.h>

#include <apr_pools.h>
#include <svn_client.h>

#include <atomic>
#include <memory>
#include <string>

#include "TarvikSvn.h"
#include "auth/client_auth_baton.h"
#include "client/call_lock.h"
#include "client/callbacks.h"
#include "client/client_events.h"
#include "client/wc_context.h"
#include "server/resource.h"
#include "values/apr_pool.h"
#include "values/free_threaded_root.h"

namespace tarvik {
class RunningOperation;
}

// Unless a field says otherwise, the client's state is guarded by its object lock, m_objectLock.
class CSVNClient : public CFreeThreadedRoot<CSVNClient>,
                   public CComCoClass<CSVNClient, &CLSID_SVNClient>,
                   public ISupportErrorInfo,
                   public IConnectionPointContainerImpl<CSVNClient>,
                   public CProxy_ISVNClientEvents<CSVNClient>,
                   public IDispatchImpl<ISVNClient6, &IID_ISVNClient6, &LIBID_TarvikSvn, 1, 0>,
                   public _ISVNClient {
 public:
  // Leaves the object without pool, context or authentication provider; InitClient sets these up.
  CSVNClient();

  DECLARE_REGISTRY_RESOURCEID(IDR_SVNCLIENT)

  // The relay comes first: it is the object's identity.
  BEGIN_COM_MAP(CSVNClient)
  COM_INTERFACE_ENTRY(_ISVNClient)
  COM_INTERFACE_ENTRY(ISVNClient)
  COM_INTERFACE_ENTRY(ISVNClient2)
  COM_INTERFACE_ENTRY(ISVNClient3)
  COM_INTERFACE_ENTRY(ISVNClient4)
  COM_INTERFACE_ENTRY(ISVNClient5)
  COM_INTERFACE_ENTRY(ISVNClient6)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  COM_INTERFACE_ENTRY(IConnectionPointContainer)
  COM_INTERFACE_ENTRY_AGGREGATE(IID_IMarshal, m_pUnkMarshaler.p)
  END_COM_MAP()

  BEGIN_CONNECTION_POINT_MAP(CSVNClient)
  CONNECTION_POINT_ENTRY(DIID__ISVNClientEvents)
  END_CONNECTION_POINT_MAP()

  DECLARE_PROTECT_FINAL_CONSTRUCT()

  // ISupportErrorInfo
  STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override;

  // Supplies GetControllingUnknown, the outer unknown that an aggregated object such as the one
  // behind IID_IMarshal has to be created with.
  DECLARE_GET_CONTROLLING_UNKNOWN()
  // Picks or creates the authentication provider of nCookie (0: a new one) and the baton the
  // client's operations use with it.
  virtual HRESULT SetupAuthProvider(LONG nCookie, LONG* pnCookie);
  // The context is pool memory, so the destructor only forgets the pointer and leaves the freeing
  // to m_pRootPool.
  virtual ~CSVNClient();

  // ATL calls this after the last Release and before the destructor. The cookie goes back through
  // a newly created manager, and if none can be created the provider reference is dropped all the
  // same. The base class's FinalRelease has to stay the last step.
  void FinalRelease();

  // ISVNClient
  STDMETHOD(GetStatus)(BSTR sPath, VARIANT_BOOL bRecurse, BSTR sRev, VARIANT_BOOL bGetAll, VARIANT_BOOL bUpdate, VARIANT_BOOL bNoIgnore, VARIANT_BOOL bIgnoreExternals, ISVNWcStatusInfo** ppStatusInfo) override;
  // The signatures must match the interfaces in TarvikSvn.h exactly, or override stops the build.
  // Their order here is free, because the interfaces fix the vtable layout.
  STDMETHOD(AddFiles)(IStringVector* arPathsToAdd, VARIANT_BOOL bRecurse, VARIANT_BOOL bForce, VARIANT_BOOL bNoIgnore, ISVNWcNotifyVector** ppNotifyResult) override;
  STDMETHOD(GetFiles)(IStringVector* arPathsToUpdate, BSTR sRev, VARIANT_BOOL bRecurse, VARIANT_BOOL bIgnoreExternals, ISVNWcNotifyVector** ppNotifyResult) override;
  STDMETHOD(List)(BSTR sPath, BSTR sPegRevision, BSTR sRevision, VARIANT_BOOL bRecurse, IStringVector** arListing) override;
  STDMETHOD(LockFiles)(IStringVector* arPathsToLock, BSTR sComment, VARIANT_BOOL bStealLock) override;
  STDMETHOD(UnLockFiles)(IStringVector* arPathToUnlock, VARIANT_BOOL bStealLock) override;
  STDMETHOD(Revert)(IStringVector* arPathsToRevert, VARIANT_BOOL bRecursive) override;
  STDMETHOD(Delete)(IStringVector* arPathsToDelete, BSTR sComment, VARIANT_BOOL bForce) override;
  STDMETHOD(MkDir)(IStringVector* arPathsToCreate, BSTR sComment) override;
  STDMETHOD(CleanUp)(IStringVector* arPathsToClean) override;
  STDMETHOD(Move)(IStringVector* arPathsSrc, IStringVector* arPathsDst, VARIANT_BOOL bForce, BSTR sComment) override;
  STDMETHOD(Resolved)(IStringVector* arPathsToResolve, VARIANT_BOOL bRecursive) override;
  STDMETHOD(Commit)(IStringVector* arPathsToCommit, BSTR sComment, VARIANT_BOOL bRecursive, VARIANT_BOOL bKeepLock) override;
  STDMETHOD(Copy)(IStringVector* arPathsSrc, IStringVector* arPathsDst, BSTR sComment, BSTR sStartRevision) override;
  STDMETHOD(CheckOut)(IStringVector* arPaths, BSTR sPegRevision, BSTR sStartRevision, VARIANT_BOOL bRecursive, VARIANT_BOOL bIgnoreExternals) override;
  STDMETHOD(Log)(IStringVector* arStrings, BSTR sStartRev, BSTR sEndRev, LONG lLimit, VARIANT_BOOL bVerbose, VARIANT_BOOL bStopOnCopy, ISVNWcLogVector** arLogs) override;
  STDMETHOD(Info)(IStringVector* arPathsForInfo, BSTR sPegRev, BSTR sStartRev, VARIANT_BOOL bRecursive, ISVNWcInfoVector** arInfo) override;
  STDMETHOD(PropGet)(BSTR sFile, BSTR sPropName, BSTR sPegRev, BSTR sStartRev, VARIANT_BOOL bRecursive, BSTR* sVal) override;
  STDMETHOD(PropSet)(BSTR sFile, BSTR sPropName, BSTR sVal, VARIANT_BOOL bRecursive, VARIANT_BOOL bForce) override;
  STDMETHOD(PropDel)(BSTR sFile, BSTR sPropName, VARIANT_BOOL bRecursive) override;
  STDMETHOD(PropList)(BSTR sFile, BSTR sPegRev, BSTR sStartRev, VARIANT_BOOL bRecursive, ISVNWcPropListVector** arStrings) override;
  STDMETHOD(Annotate)(BSTR sFile, BSTR sPegRev, BSTR sStartRev, BSTR sEndRev, ISVNWcAnnVector** arAnns) override;
  STDMETHOD(Cat)(BSTR sFile, BSTR sPegRev, BSTR sStartRev, BSTR* sVal) override;
  STDMETHOD(ExportFiles)(IStringVector* arFilesSrc, IStringVector* arFilesDst, BSTR sPegRevision, BSTR sRevision, VARIANT_BOOL bRecurse, VARIANT_BOOL bOverwrite, VARIANT_BOOL bIgnoreExternals) override;
  STDMETHOD(ImportFiles)(IStringVector* arFilesSrc, IStringVector* arFilesDst, BSTR sComment, VARIANT_BOOL bNonRecursive, VARIANT_BOOL bNoIgnore) override;
  STDMETHOD(Relocate)(BSTR sPath, BSTR sFrom, BSTR sTo, VARIANT_BOOL bRecursive) override;
  STDMETHOD(Diff)(BSTR sOptions, BSTR sPath1, BSTR sRevision1, BSTR sPath2, BSTR sRevision2, BSTR sOutFile, BSTR sErrFile, BSTR sHeaderEncoding, VARIANT_BOOL bRecursive, VARIANT_BOOL bIgnoreAncestry, VARIANT_BOOL bNoDiffDeleted, VARIANT_BOOL bIgnoreContentType) override;
  STDMETHOD(DiffPeg)(BSTR sOptions, BSTR sPath, BSTR sPegRevision, BSTR sStartRevision, BSTR sEndRevision, BSTR sOutFile, BSTR sErrFile, BSTR sHeaderEncoding, VARIANT_BOOL bRecursive, VARIANT_BOOL bIgnoreAncestry, VARIANT_BOOL bNoDiffDeleted, VARIANT_BOOL bIgnoreContentType) override;
  STDMETHOD(Merge)(BSTR sSource1, BSTR sRevision1, BSTR sSource2, BSTR sRevision2, BSTR sTargetWCPath, VARIANT_BOOL bRecursive, VARIANT_BOOL bIgnoreAncestry, VARIANT_BOOL bForce, VARIANT_BOOL bDryRun) override;
  STDMETHOD(MergePeg)(BSTR sSource, BSTR sPegRevision, BSTR sStartRevision, BSTR sEndRevision, BSTR sTargetWCPath, VARIANT_BOOL bRecursive, VARIANT_BOOL bIgnoreAncestry, VARIANT_BOOL bForce, VARIANT_BOOL bDryRun) override;
  STDMETHOD(RevPropGet)(BSTR sUrl, BSTR sPropName, BSTR sRev, BSTR* sVal) override;
  STDMETHOD(RevPropSet)(BSTR sUrl, BSTR sPropName, BSTR sVal, BSTR sRev, VARIANT_BOOL bForce) override;
  STDMETHOD(RevPropDel)(BSTR sUrl, BSTR sPropName, BSTR sRev) override;
  STDMETHOD(RevPropList)(BSTR sUrl, BSTR sRev, IStringVector** arListing) override;
  STDMETHOD(Version)(LONG* nComSvnVersion, LONG* nSvnVersion, BSTR* sVal) override;
  // May be called again: once the client is initialized, it only reopens a working-copy context
  // that ReleaseClient closed, and otherwise returns S_OK at once. Exceptions end here as
  // E_UNEXPECTED, since none may cross a COM boundary.
  STDMETHOD(InitClient)() override;
  STDMETHOD(SetupAuth)(LONG nCookie, LONG* ppCookie) override;
  // Only sets a flag, so a running operation goes on until the library next polls its cancel
  // callback.
  STDMETHOD(RequestCancelation)() override;
  STDMETHOD(SetOption)(SvnClientOption eOption, VARIANT vVal) override;
  STDMETHOD(GetOption)(SvnClientOption eOption, VARIANT* pVal) override;
  STDMETHOD(RaCheckUrlValid)(BSTR sUrl, BSTR sRev) override;
  STDMETHOD(WcRestoreFiles)(IStringVector* arStrings, VARIANT_BOOL bUseCommitTimes) override;
  // ISVNClient2
  STDMETHOD(RaCheckUrlKind)(BSTR sUrl, BSTR sRev, SvnNodeKind* eKind) override;
  // The spelling is part of the interface: late-bound callers look the method up by this name, so
  // correcting it would break them.
  STDMETHOD(RaGetReposiotryRoot)(BSTR sUrl, BSTR* sRoot) override;
  // ISVNClient3
  STDMETHOD(LinkWithParentFolder)(BSTR sPath) override;
  STDMETHOD(GetConflictRev)(BSTR sPath, BSTR* sOld, BSTR* sNew, BSTR* sWrk) override;
  STDMETHOD(GetSvnUrl)(BSTR sPath, BSTR* sUrl) override;
  // ISVNClient4
  STDMETHOD(SvnTimeToHumanString)(CURRENCY cyTime, BSTR* sTime) override;
  // ISVNClient5
  STDMETHOD(Switch)(BSTR sPath, BSTR sSwitchURL, BSTR sRevision, VARIANT_BOOL bRecursive) override;
  // ISVNClient6
  STDMETHOD(ReleaseClient)() override;
  // _ISVNClient
  STDMETHOD(RelayIdle)() override;
  STDMETHOD(RelayWcNotify)(ISVNWcNotify* pSVNWcNotify) override;
  // StartUp gives the library this object as a plain _ISVNClient pointer in progress_baton,
  // without a reference of its own.
  STDMETHOD(RelayWcProgress)(LONG progress, LONG total) override;
  // Writes 1 or 0, and returns E_POINTER for a null argument. It reads the atomic flag without the
  // object lock, as RequestCancelation sets it.
  STDMETHOD(CancelRequested)(LONG* pbCancelRequested) override;

 private:
  // The object lock in place of the object root's critical section (client/call_lock.h): every
  // locked method takes it as a tarvik::LockedCall, which refuses a caller that the running
  // operation waits on. The root's ObjectLock, which would take the other lock, is hidden.
  class ObjectLock {
   public:
    explicit ObjectLock(CSVNClient*) = delete;
  };
  tarvik::CallLock m_objectLock;

  // Runs body(callPool) inside the common frame of an operation (client/operation_frame.h).
  template <class Body>
  HRESULT InOperationFrame(Body body);
  // The baton that operations use with provider: the one in use while the provider is opened as
  // it was, else a new one, opened by the next operation.
  void ChooseAuthBaton(ISVNAuthProvider* provider) noexcept;
  // InitClient's body, under the object lock.
  HRESULT StartUp();
  HRESULT AbandonStartUp(HRESULT hr);
  HRESULT StartupFailure();
  // Opens a new working-copy context for the client context, or keeps the old one on failure.
  svn_error_t* OpenWcContext();
  void CloseWcContext();
  // Before an operation reads the working copy of target (a canonical local path): a copy made
  // anew since the context saw it gets a new context, as after ReleaseClient.
  void ReopenIfStale(const char* target, apr_pool_t* pool);
  // Target's and PlainTarget's common part: the canonical form, and the stale-copy check.
  const char* CanonicalTarget(const std::string& path, apr_pool_t* pool);
  // A new working-copy context in place of the one the client holds, as after ReleaseClient.
  void ReplaceWcContext();
  // The operation frame counts the running operations, nested ones included; the outermost's end
  // carries out a ReleaseClient that came while they ran.
  friend class tarvik::RunningOperation;
  void EnterOperation() { ++m_operationDepth; }
  void LeaveOperation();

  // Shared by the operations' bodies (client/operation_args.cpp).
  // A path or URL argument in the canonical form the library takes, allocated in pool.
  const char* Target(BSTR pathOrUrl, apr_pool_t* pool);
  // As Target, but from the plain UTF-8 text: backslashes stay and a URL is not URI-encoded first.
  const char* PlainTarget(BSTR pathOrUrl, apr_pool_t* pool);
  // Every item of a path vector through Target, in vector order, in an array made in pool.
  apr_array_header_t* Targets(IStringVector* vector, apr_pool_t* pool);
  // call(target) for items 1 to Count in order, each converted into itemPool after clearing it; the
  // first Subversion error is reported and ends the walk, the items before it staying done.
  template <class Call>
  HRESULT ForEachTarget(IStringVector* vector, apr_pool_t* itemPool, Call call);
  // call(source, destination) for the pairs 1 to count in order, converted into pool, which is not
  // cleared between pairs; the first Subversion error is reported and ends the walk.
  template <class Call>
  HRESULT ForEachPair(IStringVector* sources, IStringVector* destinations, LONG count, apr_pool_t* pool, Call call);
  // Installs message (UTF-8) as the log message of the running operation's commits.
  void SetLogMessage(const std::string& message, apr_pool_t* pool);
  // Creates the operation's notification vector and makes it the collector until the operation ends.
  HRESULT CollectNotifications(CComPtr<ISVNWcNotifyVector>& vector);
  // The files the running operation writes, commits or re-synchronises follow the read-only
  // checkout rule once its Subversion calls are over.
  void FollowReadOnlyRule();

  // The connection point reads the delivery mode for every sink it fetches, under its own lock.
  template <class, const IID*, class>
  friend class tarvik::IAppartSafeConnectionPointImpl;
  std::atomic<bool> m_bAppartReentrantEvents{false};  // atomic: read without the object lock
  CComPtr<ISVNAuthProvider> m_pAuthProvider;
  // The client's own baton over m_pAuthProvider's opening; an operation holds it to its end.
  std::shared_ptr<tarvik::ClientAuthBaton> m_authBaton;
  LONG m_dwAuthCookie = 0;
  tarvik::NotifyBaton m_NotifyBaton = {nullptr, nullptr, nullptr};
  bool m_bInitialized = false;
  bool m_bWcContextOpen = false;
  std::atomic<bool> m_bCancelRequested{false};  // atomic: RequestCancelation takes no lock
  bool m_bAuthSetByUser = false;
  std::string m_strConfigDir;  // UTF-8, as Subversion takes it
  std::string m_strDefUserName;
  std::string m_strDefPassword;
  bool m_bAuthInteractiveOnly = false;
  bool m_bAuthNonInteractive = false;
  tarvik::AprPool m_pRootPool;  // made by the first InitClient; holds the context and configuration
  svn_client_ctx_t* m_pCtx = nullptr;  // allocated in m_pRootPool
  tarvik::WcContext m_wcContext;      // m_pCtx->wc_ctx while open; closed before m_pRootPool goes
  int m_operationDepth = 0;           // operations running: the outermost and those sinks nested in it
  bool m_bReleasePending = false;     // a ReleaseClient came while an operation ran
};
