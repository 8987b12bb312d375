# SQL run by scripts/demo through examples/sql_query on the demo database ORDERS.

# A join over three tables: the order lines of one customer with their products.
SELECT o.order_no, o.order_date, l.line_no, p.description, l.qty
  FROM orders o, order_lines l, products p
 WHERE o.order_no = l.order_no AND l.prod_no = p.prod_no AND o.cust_no = 'C1001';

# A correlated subquery: the customers with an order not shipped yet.
SELECT cust_no, name, city FROM customers c
 WHERE EXISTS (SELECT order_no FROM orders o WHERE o.cust_no = c.cust_no AND o.ship_date IS NULL);

# An IN subquery served through the products' key: the products ordered 100 or more at a time.
SELECT prod_no, description FROM products
 WHERE prod_no IN (SELECT prod_no FROM order_lines WHERE qty >= 100);

# A view over a join, kept by the engine for this session, and a query over it.
CREATE VIEW open_orders (order_no, order_date, name, city) AS
  SELECT o.order_no, o.order_date, c.name, c.city FROM orders o, customers c
   WHERE o.cust_no = c.cust_no AND o.ship_date IS NULL;
SELECT name, order_no, order_date FROM open_orders WHERE city = 'Winnipeg';
