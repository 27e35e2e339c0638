-- Layout of the Tomewright library database: the tables the library server
-- creates through its migrations, the two tables only the local service keeps
-- (ebook_files, demo_meta), and the migration log that names the schema version.
-- The seed rows live in seed.sql.

create table "migrations" (
  "id" integer primary key autoincrement not null,
  "migration" varchar not null,
  "batch" integer not null
);

-- 0001_01_01_000000_create_users_table
create table "users" (
  "id" integer primary key autoincrement not null,
  "library_number" varchar not null,
  "name" varchar not null,
  "category" varchar,
  "role" varchar not null default 'patron',
  "email" varchar,
  "phone" varchar,
  "password" varchar,
  "is_active" tinyint(1) not null default '1',
  "remember_token" varchar,
  "created_at" datetime,
  "updated_at" datetime,
  "valid_until" date,
  "photo_path" varchar,
  "address" varchar
);
create unique index "users_email_unique" on "users" ("email");
create unique index "users_library_number_unique" on "users" ("library_number");

create table "password_reset_tokens" (
  "email" varchar not null,
  "token" varchar not null,
  "created_at" datetime,
  primary key ("email")
);

create table "sessions" (
  "id" varchar not null,
  "user_id" integer,
  "ip_address" varchar,
  "user_agent" text,
  "payload" text not null,
  "last_activity" integer not null,
  primary key ("id")
);
create index "sessions_user_id_index" on "sessions" ("user_id");
create index "sessions_last_activity_index" on "sessions" ("last_activity");

-- 0001_01_01_000001_create_cache_table
create table "cache" (
  "key" varchar not null,
  "value" text not null,
  "expiration" integer not null,
  primary key ("key")
);
create index "cache_expiration_index" on "cache" ("expiration");

create table "cache_locks" (
  "key" varchar not null,
  "owner" varchar not null,
  "expiration" integer not null,
  primary key ("key")
);
create index "cache_locks_expiration_index" on "cache_locks" ("expiration");

-- 0001_01_01_000002_create_jobs_table
create table "jobs" (
  "id" integer primary key autoincrement not null,
  "queue" varchar not null,
  "payload" text not null,
  "attempts" integer not null,
  "reserved_at" integer,
  "available_at" integer not null,
  "created_at" integer not null
);
create index "jobs_queue_index" on "jobs" ("queue");

create table "job_batches" (
  "id" varchar not null,
  "name" varchar not null,
  "total_jobs" integer not null,
  "pending_jobs" integer not null,
  "failed_jobs" integer not null,
  "failed_job_ids" text not null,
  "options" text,
  "cancelled_at" integer,
  "created_at" integer not null,
  "finished_at" integer,
  primary key ("id")
);

create table "failed_jobs" (
  "id" integer primary key autoincrement not null,
  "uuid" varchar not null,
  "connection" text not null,
  "queue" text not null,
  "payload" text not null,
  "exception" text not null,
  "failed_at" datetime not null default CURRENT_TIMESTAMP
);
create unique index "failed_jobs_uuid_unique" on "failed_jobs" ("uuid");

-- 2026_10_20_100000_create_personal_access_tokens_table
create table "personal_access_tokens" (
  "id" integer primary key autoincrement not null,
  "tokenable_type" varchar not null,
  "tokenable_id" integer not null,
  "name" text not null,
  "token" varchar not null,
  "abilities" text,
  "last_used_at" datetime,
  "expires_at" datetime,
  "created_at" datetime,
  "updated_at" datetime
);
create index "personal_access_tokens_tokenable_type_tokenable_id_index" on "personal_access_tokens" ("tokenable_type", "tokenable_id");
create unique index "personal_access_tokens_token_unique" on "personal_access_tokens" ("token");
create index "personal_access_tokens_expires_at_index" on "personal_access_tokens" ("expires_at");

-- 2026_10_20_100100_create_books_table
create table "books" (
  "id" integer primary key autoincrement not null,
  "title" varchar not null,
  "author" varchar,
  "subject" varchar,
  "call_number" varchar,
  "isbn" varchar,
  "publisher" varchar,
  "year" integer,
  "shelf_location" varchar,
  "cover_url" varchar,
  "description" text,
  "created_at" datetime,
  "updated_at" datetime
);
create index "books_isbn_index" on "books" ("isbn");

-- 2026_10_20_100200_create_book_copies_table
create table "book_copies" (
  "id" integer primary key autoincrement not null,
  "book_id" integer not null,
  "accession_number" varchar not null,
  "condition" varchar,
  "withdrawn" tinyint(1) not null default '0',
  "created_at" datetime,
  "updated_at" datetime,
  foreign key("book_id") references "books"("id") on delete cascade
);
create unique index "book_copies_accession_number_unique" on "book_copies" ("accession_number");

-- 2026_10_20_100300_create_loans_table
create table "loans" (
  "id" integer primary key autoincrement not null,
  "book_copy_id" integer not null,
  "user_id" integer not null,
  "borrowed_at" datetime not null,
  "due_at" date not null,
  "returned_at" datetime,
  "checked_out_by" integer,
  "checked_in_by" integer,
  "created_at" datetime,
  "updated_at" datetime,
  foreign key("book_copy_id") references "book_copies"("id") on delete restrict,
  foreign key("user_id") references "users"("id") on delete restrict,
  foreign key("checked_out_by") references "users"("id") on delete set null,
  foreign key("checked_in_by") references "users"("id") on delete set null
);
create index "loans_book_copy_id_returned_at_index" on "loans" ("book_copy_id", "returned_at");
create index "loans_user_id_returned_at_index" on "loans" ("user_id", "returned_at");

-- 2026_10_20_100400_create_fines_table
create table "fines" (
  "id" integer primary key autoincrement not null,
  "loan_id" integer not null,
  "user_id" integer not null,
  "amount" numeric not null,
  "days_overdue" integer not null,
  "status" varchar not null default 'unpaid',
  "paid_at" datetime,
  "handled_by" integer,
  "note" varchar,
  "created_at" datetime,
  "updated_at" datetime,
  foreign key("loan_id") references "loans"("id") on delete cascade,
  foreign key("user_id") references "users"("id") on delete cascade,
  foreign key("handled_by") references "users"("id") on delete set null
);
create index "fines_user_id_status_index" on "fines" ("user_id", "status");
create unique index "fines_loan_id_unique" on "fines" ("loan_id");

-- 2026_10_20_100500_create_reservations_table
create table "reservations" (
  "id" integer primary key autoincrement not null,
  "user_id" integer not null,
  "book_id" integer not null,
  "status" varchar not null default 'waiting',
  "position" integer not null,
  "ready_at" datetime,
  "expires_at" datetime,
  "fulfilled_loan_id" integer,
  "created_at" datetime,
  "updated_at" datetime,
  foreign key("user_id") references "users"("id") on delete cascade,
  foreign key("book_id") references "books"("id") on delete cascade,
  foreign key("fulfilled_loan_id") references "loans"("id") on delete set null
);
create index "reservations_book_id_status_position_index" on "reservations" ("book_id", "status", "position");
create index "reservations_user_id_status_index" on "reservations" ("user_id", "status");

-- 2026_10_20_100600_create_ebooks_table
create table "ebooks" (
  "id" integer primary key autoincrement not null,
  "source" varchar not null,
  "external_id" varchar,
  "title" varchar not null,
  "author" varchar,
  "subject" varchar,
  "material_type" varchar not null default 'General',
  "year" integer,
  "isbn" varchar,
  "publisher" varchar,
  "language" varchar,
  "description" text,
  "cover_url" varchar,
  "call_number" varchar,
  "ia_identifier" varchar,
  "page_count" integer,
  "file_path" varchar,
  "is_holding" tinyint(1) not null default '0',
  "added_by" integer,
  "created_at" datetime,
  "updated_at" datetime,
  "preview_only" tinyint(1) not null default '0',
  "is_lendable" tinyint(1) not null default '0',
  "total_licenses" integer not null default '1',
  "loan_days" integer,
  foreign key("added_by") references "users"("id") on delete set null
);
create index "ebooks_is_holding_material_type_index" on "ebooks" ("is_holding", "material_type");
create unique index "ebooks_source_external_id_unique" on "ebooks" ("source", "external_id");

-- 2026_10_20_100700_create_reading_tables
create table "shelf_items" (
  "id" integer primary key autoincrement not null,
  "user_id" integer not null,
  "ebook_id" integer not null,
  "created_at" datetime,
  "updated_at" datetime,
  foreign key("user_id") references "users"("id") on delete cascade,
  foreign key("ebook_id") references "ebooks"("id") on delete cascade
);
create unique index "shelf_items_user_id_ebook_id_unique" on "shelf_items" ("user_id", "ebook_id");

create table "reading_progress" (
  "id" integer primary key autoincrement not null,
  "user_id" integer not null,
  "ebook_id" integer not null,
  "page" integer not null default '0',
  "last_opened_at" datetime not null,
  "created_at" datetime,
  "updated_at" datetime,
  foreign key("user_id") references "users"("id") on delete cascade,
  foreign key("ebook_id") references "ebooks"("id") on delete cascade
);
create unique index "reading_progress_user_id_ebook_id_unique" on "reading_progress" ("user_id", "ebook_id");

create table "bookmarks" (
  "id" integer primary key autoincrement not null,
  "user_id" integer not null,
  "ebook_id" integer not null,
  "page" integer not null,
  "created_at" datetime,
  "updated_at" datetime,
  foreign key("user_id") references "users"("id") on delete cascade,
  foreign key("ebook_id") references "ebooks"("id") on delete cascade
);
create unique index "bookmarks_user_id_ebook_id_page_unique" on "bookmarks" ("user_id", "ebook_id", "page");

create table "reading_sessions" (
  "id" integer primary key autoincrement not null,
  "user_id" integer not null,
  "ebook_id" integer not null,
  "created_at" datetime,
  "updated_at" datetime,
  foreign key("user_id") references "users"("id") on delete cascade,
  foreign key("ebook_id") references "ebooks"("id") on delete cascade
);
create index "reading_sessions_ebook_id_created_at_index" on "reading_sessions" ("ebook_id", "created_at");

-- 2026_10_20_100800_create_notifications_table
create table "notifications" (
  "id" varchar not null,
  "type" varchar not null,
  "notifiable_type" varchar not null,
  "notifiable_id" integer not null,
  "data" text not null,
  "read_at" datetime,
  "created_at" datetime,
  "updated_at" datetime,
  primary key ("id")
);
create index "notifications_notifiable_type_notifiable_id_index" on "notifications" ("notifiable_type", "notifiable_id");

create table "notification_logs" (
  "id" integer primary key autoincrement not null,
  "key" varchar not null,
  "user_id" integer,
  "sent_at" datetime not null,
  foreign key("user_id") references "users"("id") on delete cascade
);
create unique index "notification_logs_key_unique" on "notification_logs" ("key");

-- 2026_10_22_090000_create_ebook_lending_tables
create table "ebook_loans" (
  "id" integer primary key autoincrement not null,
  "user_id" integer not null,
  "ebook_id" integer not null,
  "borrowed_at" datetime not null,
  "due_at" datetime not null,
  "returned_at" datetime,
  "created_at" datetime,
  "updated_at" datetime,
  foreign key("user_id") references "users"("id") on delete cascade,
  foreign key("ebook_id") references "ebooks"("id") on delete cascade
);
create index "ebook_loans_ebook_id_returned_at_index" on "ebook_loans" ("ebook_id", "returned_at");
create index "ebook_loans_user_id_returned_at_index" on "ebook_loans" ("user_id", "returned_at");

create table "ebook_waitlist" (
  "id" integer primary key autoincrement not null,
  "user_id" integer not null,
  "ebook_id" integer not null,
  "position" integer not null,
  "notified_at" datetime,
  "expires_at" datetime,
  "created_at" datetime,
  "updated_at" datetime,
  foreign key("user_id") references "users"("id") on delete cascade,
  foreign key("ebook_id") references "ebooks"("id") on delete cascade
);
create index "ebook_waitlist_ebook_id_position_index" on "ebook_waitlist" ("ebook_id", "position");
create unique index "ebook_waitlist_user_id_ebook_id_unique" on "ebook_waitlist" ("user_id", "ebook_id");

-- 2026_10_24_090000_create_device_tokens_and_settings_tables
create table "device_tokens" (
  "id" integer primary key autoincrement not null,
  "user_id" integer not null,
  "token" varchar not null,
  "platform" varchar not null default 'android',
  "last_seen_at" datetime,
  "created_at" datetime,
  "updated_at" datetime,
  foreign key("user_id") references "users"("id") on delete cascade
);
create unique index "device_tokens_token_unique" on "device_tokens" ("token");

create table "settings" (
  "key" varchar not null,
  "value" text,
  "created_at" datetime,
  "updated_at" datetime,
  primary key ("key")
);

-- Kept only by the local service: the bytes of uploaded e-book files (deleted
-- explicitly with their e-book, hence no foreign key) and its key-value rows.
create table "ebook_files" (
  "ebook_id" integer not null,
  "data" blob not null,
  primary key ("ebook_id")
);

create table "demo_meta" (
  "key" varchar not null,
  "value" varchar not null,
  primary key ("key")
);

insert into "migrations" ("migration", "batch") values
  ('0001_01_01_000000_create_users_table', 1),
  ('0001_01_01_000001_create_cache_table', 1),
  ('0001_01_01_000002_create_jobs_table', 1),
  ('2026_10_20_100000_create_personal_access_tokens_table', 1),
  ('2026_10_20_100100_create_books_table', 1),
  ('2026_10_20_100200_create_book_copies_table', 1),
  ('2026_10_20_100300_create_loans_table', 1),
  ('2026_10_20_100400_create_fines_table', 1),
  ('2026_10_20_100500_create_reservations_table', 1),
  ('2026_10_20_100600_create_ebooks_table', 1),
  ('2026_10_20_100700_create_reading_tables', 1),
  ('2026_10_20_100800_create_notifications_table', 1),
  ('2026_10_22_090000_create_ebook_lending_tables', 1),
  ('2026_10_24_090000_create_device_tokens_and_settings_tables', 1),
  ('2026_10_29_110000_add_address_to_users_table', 1);

-- The settings below are the library's shipped values; the service adds
-- card_secret and the default.<key> rows itself when they are first needed.
insert into "demo_meta" ("key", "value") values
  ('built_on', '2026-10-29'),
  ('schema', '2026_10_29_110000_add_address_to_users_table'),
  ('library_name', 'Vellamar Municipal Library'),
  ('library_location', 'Vellamar, Orvanda'),
  ('library_number_prefix', 'VELM'),
  ('loan_days', '7'),
  ('card_valid_months', '12'),
  ('ebook_loan_days', '7'),
  ('max_ebook_loans', '3'),
  ('ebook_claim_hours', '48'),
  ('max_reservations', '3'),
  ('reservation_pickup_days', '3'),
  ('fine_per_day', '5'),
  ('max_unpaid_fine', '100'),
  ('currency_symbol', '₱'),
  ('overdue_reminder_days', '3'),
  ('notify_time', '08:00');
