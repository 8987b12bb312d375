// Config: the server's one configuration object. It reads the main file (default odbc.cfg in the
// product's etc directory) with its [config], [Access] and [Encryption] sections, keeps every
// setting with its default, opens the data-source and user files it names, and applies the
// settings a data-source section may override for one connection (SetItem, SwitchLog).
// Bad values are traced under letter C with the file and line they stand on and ignored, except
// where a value that was not taken would leave a guard open or a port not asked for: a bad value
// of a setting that guards access (TmpDsn, Security, the limits before login, [Access],
// [Encryption], a data source's Encryption) or a port outside 0-65535 makes the configuration
// invalid, as do a missing file, a path that is no regular file and a bad service suffix. So does
// anything the server could not tell the meaning of: an unknown section or key, a section or key
// given twice, a malformed or over-long line (config_file_check.h), an [Access] Deny or
// [Encryption] On entry whose host does not resolve. Configuration files are only read.
//
// Threads: written during start-up and, in a client handler, while a connection's data source is
// read; other threads (listener, status page) only read it. No locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/config/access.h"
#include "server/config/dsn_entry.h"
#include "server/config/password_file.h"
#include "server/config/user_entry.h"

enum class CfgFileKind;

// Address-family selections of the services.
inline constexpr int CFG_FAMILY_IPV4 = 1; // "/4"
inline constexpr int CFG_FAMILY_IPV6 = 2; // "/6"
inline constexpr int CFG_FAMILY_BOTH = 3; // "/46"
inline constexpr int CFG_FAMILY_ANY = 7;  // no suffix (shown without one)

// Security: how users are authenticated.
inline constexpr int CFG_SECURITY_ODBC = 1;
inline constexpr int CFG_SECURITY_DB = 2;
inline constexpr int CFG_SECURITY_LDAP = 3;

// TmpDsn: whether clients may build temporary data sources.
inline constexpr int CFG_TMPDSN_YES = 0;   // any database host
inline constexpr int CFG_TMPDSN_LOCAL = 1; // only this server's own host
inline constexpr int CFG_TMPDSN_NO = 2;    // refused

// A file of the server's own that no log may go into: what it is ("user file") and its path.
struct CfgOwnFile {
    std::string what;
    std::string file;
    bool operator==(const CfgOwnFile&) const = default;
};

// A TCP service as configured: the text as written (with its suffix) and its family selection.
struct CfgService {
    std::string text;
    int family = CFG_FAMILY_ANY;
    // The service name or port without the suffix.
    std::string name() const { return text.substr(0, text.find('/')); }
};

class Config {
  public:
    Config();
    ~Config();
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    // Reads the main file (null: odbc.cfg in the product's etc directory, which stops the process
    // with exit code 2 when the settings store names none). Returns 0 valid, 1 invalid.
    int Setup(const char* path);
    // One second-group setting (key upper-cased; section for messages). Always 0.
    int SetItem(const char* section, const char* key, const char* value);
    // Late defaults; opens the user file for Security odbc, closes it otherwise. 1 when the user
    // file is needed and cannot be opened, else 0.
    int Finish();
    // An absolute path ('/', a backslash, or a drive letter with ":/" or ":\") unchanged; any
    // other joined to the configuration directory in the work buffer (valid until the next call).
    // Null when the result would exceed 2047 characters.
    const char* ResolvePath(const char* path);
    // Applies LogFile and LogFlags set by the data source's section (marks), then clears the marks.
    // The log file taken is remembered for cfg_reopen_switched_log.
    void SwitchLog(const char* dsn, bool announce);
    bool PanicDump() const { return panic_ == 1; }
    // The configuration file to hand to a client handler: null for the default odbc.cfg of the
    // etc directory, else its path as given (made absolute).
    const char* ConfigFileArg() const;
    // Which of the server's own files (configuration, data-source, user, passwords file, the
    // database key file ZV_DBKEYFILE names, the TLS files, more, and the user and passwords files
    // of every data source as the last check of the files found them) a log opened at path would
    // write into, by path or by the file it reaches, as "the data-source file
    // /etc/vrex/odbc.dsn"; empty for none (config_log.cpp). " in <file> line <n>" of the LogFile
    // line last read (empty: none).
    std::string OwnFileNamed(const char* path, const std::vector<CfgOwnFile>& more = {}) const;
    const std::string& log_file_place() const { return log_file_place_; }
    // A LogFile value of section (set at place, as Place() gives it) that is one of the server's
    // own files (or of more): reported as a bad value that is refused, and true; else false. The
    // caller refuses.
    bool ReportOwnLogFile(const char* section, const char* value, const std::string& place,
                          const std::vector<CfgOwnFile>& more = {}) const;
    // LoginDelayMax below LoginDelay (each at its value or default): reported with the line that
    // set it, and 1 (config_limits.cpp); else 0.
    int CheckLoginDelays();

    // [Access] and [Encryption] of the open main file (called by Setup).
    int SetupAccess(int handle);
    int SetupEncryption(int handle);

    // Overwrites every password still held (data-source and user records) with 0x55.
    void WipeSecrets();

    // Data sources (dsn.cpp). GetDsn makes the named data source current: 1 usable with write
    // access possible, 0 usable read-only, 2 no such data source (a record holding only the name
    // becomes current). It refuses (2, nothing changed) while a record is current.
    int GetDsn(const char* name);
    // True when the last GetDsn found the section but it names no database (no Database line).
    bool dsn_without_database() const { return dsn_without_database_; }
    // The current record (null when none) and its GetDsn result in *result (2 when none).
    DsnEntry* CurrentDsn(int* result);
    // Frees the current record and releases the passwords file reader with its failed mark.
    void ReleaseDsn();
    // Listing: the data sources of the file one by one (FirstDsn rewinds); null at the end.
    std::unique_ptr<DsnEntry> FirstDsn();
    std::unique_ptr<DsnEntry> NextDsn();

    // Users (users.cpp). GetUser: 0 accepted, 1 invalid user, 2 wrong password, 3 not checked (a
    // configuration fault: of the LDAP login, or a key in the user's section that is not
    // understood), 4 not checked (the directory server not reached or failing); *groups gets the
    // user's groups (comma text, empty for none).
    int GetUser(const char* user, const char* password, std::string* groups);
    // Why the last GetUser could not read the user's PassKey password (the key file missing, see
    // cfg_passkey_problem); empty when it could or the user has none.
    const std::string& passkey_problem() const { return passkey_problem_; }
    // Access of the user to the current data source: 1 write, 0 read-only, 2 no data source,
    // 3 access denied.
    int ValidateDsn(const char* user, const char* groups);
    std::unique_ptr<UserEntry> FirstUser();
    std::unique_ptr<UserEntry> NextUser();

    // The temporary data source "~$" (tmp_dsn.cpp). NewTmpDsn makes a nameless current record
    // (result 2): 0, or -1 when a record is current. AddTmpDsnDb appends a database entry (the
    // first host named is taken for this server's own and stripped): 0, or -1 when TmpDsn is
    // local and the text still names a host. ClearTmpDsn wipes and frees the list.
    int NewTmpDsn();
    int AddTmpDsnDb(const char* database, const char* login, const char* password, const char* alias);
    void ClearTmpDsn();

    // The passwords file (passwords.cpp). LookupPassword: 0 found, -1 otherwise (traced, except
    // a missing id when quiet). PasswordIdValid: the id holds a well-formed encrypted value
    // (quiet). DecryptPassword: the id's password, or null (the caller wipes it).
    int LookupPassword(const char* id, bool quiet);
    bool PasswordIdValid(const char* id);
    std::unique_ptr<std::string> DecryptPassword(const char* id);

    // Settings.
    const std::string& config_dir() const { return config_dir_; }
    const std::string& config_file() const { return config_file_; }
    const std::string& title() const { return title_; }
    const std::string& dsn_file() const { return dsn_file_; }
    const std::string& user_file() const { return user_file_; }
    const std::string& pswd_file() const { return pswd_file_; }
    int panic() const { return panic_; }
    const std::string& tmp_dir() const { return tmp_dir_; }
    int use_keep_alive() const { return use_keep_alive_; }
    const CfgService& service() const { return service_; }
    const CfgService& http_service() const { return http_service_; }
    const CfgService& https_service() const { return https_service_; }
    int no_dns() const { return no_dns_; }
    int security() const { return security_; }
    const std::string& lang() const { return lang_; }
    const std::string& messages() const { return messages_; }
    const std::string& charset() const { return charset_; }
    const std::string& override_db_charset() const { return override_db_charset_; }
    const std::string& sort_order() const { return sort_order_; }
    const std::string& array_sep() const { return array_sep_; }
    const std::string& log_file() const { return log_file_; }
    const std::string& log_flags() const { return log_flags_; }
    const std::string& log_time_fmt() const { return log_time_fmt_; }
    bool log_file_mark() const { return log_file_mark_; }
    bool log_flags_mark() const { return log_flags_mark_; }
    int work_around_sign_ambiguity() const { return work_around_sign_ambiguity_; }
    unsigned fts_options() const { return fts_options_; }
    const std::string& ldap_uri() const { return ldap_uri_; }
    const std::string& ldap_base() const { return ldap_base_; }
    const std::string& ldap_filter() const { return ldap_filter_; }
    int ldap_timeout() const { return ldap_timeout_; }
    const std::string& ldap_certs_dir() const { return ldap_certs_dir_; }
    const std::string& ldap_bind_dn() const { return ldap_bind_dn_; }
    const std::string& ldap_user_match() const { return ldap_user_match_; }
    const std::string& ldap_group_attr() const { return ldap_group_attr_; }
    const std::string& tls_cert_chain_file() const { return tls_cert_chain_file_; }
    const std::string& tls_cert_key_file() const { return tls_cert_key_file_; }
    int dsn_handle() const { return dsn_handle_; }
    int user_handle() const { return user_handle_; }
    const CfgAccess* access() const { return access_.get(); }
    const CfgAccess* encryption() const { return encryption_.get(); }
    int rsa_exchange_key_size() const { return rsa_exchange_key_size_; }
    int aes_session_key_size() const { return aes_session_key_size_; }
    int key_refresh_interval() const { return key_refresh_interval_; }
    int tmp_dsn() const { return tmp_dsn_; }
    // How many values of settings that guard access could not be taken so far.
    int refusals() const { return refusals_; }
    // Limits before login (config_limits.cpp): seconds for the handshake and login (0: none),
    // client handlers at once (0: as many as the file limit holds), those of one peer not logged
    // in yet (0: a share of the former), and the slowing of failed logins per peer (failures
    // refused at once, first and longest delay in ms, quiet seconds).
    int login_timeout() const { return login_timeout_; }
    // Seconds each database connect and each database reply may take during a login (0: no own
    // limit), so that a host a client names cannot hold the login.
    int login_db_timeout() const { return login_db_timeout_; }
    int max_clients() const { return max_clients_; }
    int max_logins_per_peer() const { return max_logins_per_peer_; }
    int login_failures_free() const { return login_failures_free_; }
    int login_delay() const { return login_delay_; }
    int login_delay_max() const { return login_delay_max_; }
    int login_failure_forget() const { return login_failure_forget_; }

    // Records of the connection (filled by the data-source and user reading).
    std::unique_ptr<DsnEntry>& dsn() { return dsn_; }
    int& dsn_access() { return dsn_access_; }
    std::vector<DsnDatabase>& tmp_dsn_databases() { return tmp_dsn_databases_; }
    std::string& tmp_dsn_host() { return tmp_dsn_host_; }
    std::unique_ptr<UserEntry>& user() { return user_; }
    std::unique_ptr<PasswordFile>& password_file() { return password_file_; }
    bool& password_file_failed() { return password_file_failed_; }

  private:
    void FirstGroupItem(const char* key, const char* value);
    // A limit of config_limits.cpp: true when key is one (its value set or reported bad).
    bool LimitItem(const char* key, const char* value);
    bool SetPath(const char* section, const char* key, const char* value, std::string& setting);
    void SetTmpDir(const char* section, const char* key, const char* value);
    void SetService(const char* key, const char* value, CfgService& service);
    void BadValue(const char* section, const char* key, const char* value, const char* tail = " (ignored)");
    // A bad value of a setting that guards access: reported, and the configuration is invalid.
    void RefuseValue(const char* section, const char* key, const char* value);
    // LogFlags the trace would partly skip (gdebug_flags_valid): reported, the configuration is
    // invalid, and true (config_log.cpp).
    bool RefuseLogFlags(const char* section, const char* key, const char* value);
    // An [Access] or [Encryption] entry whose host does not resolve: refused when it is a guard
    // (Deny, On; true), else a warning (false).
    bool Unresolved(const char* section, const char* key, const char* value, bool guard);
    // The rule an [Access] or [Encryption] entry added to list (at index before) when it is an
    // IPv6 prefix that names IPv4 hosts through their mapped forms: warned about, naming them.
    void WarnIpv4Hosts(const char* section, const char* key, const char* value, const CfgAccess* list,
                       int before);
    // "Unsupported configuration item" with the file and line: the configuration is invalid.
    void Unsupported(const char* section, const char* key);
    // The shape of a whole file (config_file_check.h): each fault makes the configuration invalid.
    void CheckFile(int handle, const std::string& path, CfgFileKind kind);
    // Every section of the data-source file and (when open) the user file read for unknown keys
    // and lists that name nobody, each reported once here.
    void CheckKeys();
    // " in <file> line <n>" of the entry being read, or empty when none is.
    std::string Place() const;
    // Reports the sections of the main file other than [config], [Access] and [Encryption]: the
    // configuration is invalid.
    void ReportUnknownSections(int handle);
    bool OpenFile(const std::string& path, int& handle);
    void CloseFile(int& handle);
    void WarnReadableByAll(const std::string& path);
    // The database key file (ZV_DBKEYFILE) taken into the snapshot with the other files; a
    // handler's environment then names its copy.
    void TakeKeyFile();
    // A snapshot being taken (config_snapshot.h) copies the passwords file (or the key file) at
    // path too; one that is no regular file or that others may write makes the configuration
    // invalid.
    void TakePasswordFile(const std::string& path);
    // The users of the open user file read through: keys not understood are refused, users
    // without a password warned about.
    void CheckUsers();
    // Reads the entries of the data-source section the handle stands in. Listing only checks the
    // second-group keys instead of applying them (a LogFile into the server's own files and bad
    // LogFlags are refused); keys_only (with listing) looks at no value but the lists'.
    void ReadDsnSection(DsnEntry& dsn, bool listing, bool keys_only = false);
    void ReadUserSection(UserEntry& user);
    // The UserFile or PswdFile path of data source dsn, named for the log-file checks (once); and
    // those of every section of the data-source file (dsn.cpp).
    void NameDsnFile(const std::string& dsn, bool users, const std::string& path);
    void NameDsnFiles();
    void DsnFlagItem(DsnEntry& dsn, const char* key, const char* value);

    int error_ = 1;
    int refusals_ = 0;
    // The file being read and its handle, for the place of a message (-1: none).
    int reading_handle_ = -1;
    std::string reading_file_;
    std::string config_dir_, config_file_, main_path_;
    // The UserFile and PswdFile values of the data sources (resolved), gathered by CheckKeys, and
    // the same named with their data sources, for the log-file checks.
    std::vector<std::string> dsn_user_files_, dsn_pswd_files_;
    std::vector<CfgOwnFile> dsn_named_files_;
    bool default_file_ = false;
    char path_buf_[2048];
    std::string title_, dsn_file_, user_file_, pswd_file_;
    int panic_ = 0;
    std::string tmp_dir_;
    std::unique_ptr<std::string> tmp_env_; // "TMP=<dir>", alive while in the environment
    int use_keep_alive_ = 1;
    CfgService service_, http_service_, https_service_;
    int no_dns_ = 1;
    int security_ = CFG_SECURITY_ODBC;
    std::string lang_, messages_, charset_, override_db_charset_, sort_order_, array_sep_;
    std::string log_file_, log_flags_, log_time_fmt_;
    // Where LogFile, LoginDelay and LoginDelayMax were set (Place()), for the checks after reading.
    std::string log_file_place_, login_delay_place_, login_delay_max_place_;
    bool log_file_mark_ = false, log_flags_mark_ = false;
    int work_around_sign_ambiguity_ = 0;
    unsigned fts_options_ = 0;
    std::string ldap_uri_, ldap_base_, ldap_filter_;
    int ldap_timeout_ = 0;
    std::string ldap_certs_dir_, ldap_bind_dn_, ldap_user_match_, ldap_group_attr_;
    std::string tls_cert_chain_file_, tls_cert_key_file_;
    int dsn_handle_ = -1, user_handle_ = -1;
    std::unique_ptr<PasswordFile> password_file_;
    bool password_file_failed_ = false;
    std::string passkey_problem_;
    std::unique_ptr<DsnEntry> dsn_;
    int dsn_access_ = 2;
    bool dsn_without_database_ = false;
    std::vector<DsnDatabase> tmp_dsn_databases_;
    std::string tmp_dsn_host_;
    std::unique_ptr<UserEntry> user_;
    std::unique_ptr<CfgAccess> access_, encryption_;
    int rsa_exchange_key_size_ = 1024;
    int aes_session_key_size_ = 128;
    int key_refresh_interval_ = 60;
    int tmp_dsn_ = CFG_TMPDSN_YES;
    int login_timeout_ = 30;
    int login_db_timeout_ = 10;
    int max_clients_ = 0;
    int max_logins_per_peer_ = 0;
    int login_failures_free_ = 3;
    int login_delay_ = 500;
    int login_delay_max_ = 15000;
    int login_failure_forget_ = 600;
};

// A decimal number that makes up the whole text (optional sign, at least one digit, nothing after
// it, within long long): true with *n set, else false.
bool cfg_number(const char* text, long long* n);

// A boolean word ("1", "yes", "on", "true" / "0", "no", "off", "false", any case): 1, 0, or -1 for
// any other text.
int cfg_boolean(const char* value);

// A service text's port when it is written as a number: true when it is no number (a service
// name) or a number from 0 (a port the system chooses) to 65535; a signed number is no port.
bool cfg_port_in_range(const std::string& name);
// A service text ("0/4", "odbc", "8470/46") split into its name (port or service) and the family
// its suffix selects: "/4", "/6" or "/46", CFG_FAMILY_ANY without one. False for any other suffix
// (name is then the text before it, family CFG_FAMILY_ANY). The one reading of the suffix for the
// configuration's services and the command line's.
bool cfg_service_family(const std::string& text, std::string* name, int* family);
// True when name is empty, a port number or a service name that resolves: a listener can be set
// up on it.
bool cfg_service_known(const std::string& name);
// The database key file of the PassKey passwords (ZV_DBKEYFILE), empty when none is named.
std::string cfg_key_file();
// Whether two paths reach one file: the same file when both exist (hard links too), else the same
// path once links and relative parts of its folder are resolved (a file not made yet).
bool cfg_same_file(const std::string& a, const std::string& b);
// True when key (any case) is a setting a data-source section may override.
bool cfg_second_group_key(const char* key);

// List matching of data-source and user lists: entries separated by ',', blanks around them
// ignored, compared whole without regard to case.
bool cfg_list_has(std::string_view list, std::string_view name);
bool cfg_lists_share(std::string_view a, std::string_view b);

// On a hangup: points the log a data source switched this process to (SwitchLog) at its file
// afresh, after the file was moved away to be rotated, and says so in the new file. 1 reopened, 0
// no data source's log is in use, -1 it could not be opened (logged; the old file stays). Any
// thread.
int cfg_reopen_switched_log();

// Whether the reasons for which a data source's section is refused (an edit broke it while the
// server runs) are to be written by this connection: a client handler asks its listener, which
// lets one connection per data source and interval write them and counts the others. Without a
// gate (a session served in the listener) they are always written. Set before the session starts.
using CfgRefusalGate = bool (*)(const char* dsn);
void cfg_set_dsn_refusal_gate(CfgRefusalGate gate);
