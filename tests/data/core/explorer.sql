CREATE TABLE orders (id integer primary key, customer integer REFERENCES customers(id), total numeric(10,2), note blob);
CREATE TABLE customers (id INTEGER PRIMARY KEY, name varchar(40) NOT NULL, born date);
CREATE UNIQUE INDEX orders_customer ON orders(customer, total);
CREATE VIEW big_orders AS SELECT id, total FROM orders WHERE total > 100;
INSERT INTO customers VALUES (1, 'Ada', '1815-12-10');
INSERT INTO orders VALUES (1, 1, 250.5, NULL);
